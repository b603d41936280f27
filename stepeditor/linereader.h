#pragma once
// Reading a step line back into the step parameter dialog: the keyword, the step type, the caption and
// titles, and every field of the line as a change to one control, in line order.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "stepeditor/pagevalues.h"

namespace zv {

// The text before the line's first ":"; "" when it has none.
std::string GetStepKeyword(std::string_view line);
// The line from the character after the keyword, its colon and one blank; "" when shorter.
std::string GetStepParams(std::string_view line, std::string_view keyword);
// Every byte 0x02 becomes a double quote.
std::string DecodeQuotes(std::string_view text);
// Every byte 0x02 becomes CR LF.
std::string DecodeLineBreaks(std::string_view text);
// The next value off the front of rest (the one step-parameter splitter), its 0x02 bytes decoded.
std::string NextParam(std::string& rest);

// A value read as index or flag that is not a decimal number.
class StepConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The value as a signed decimal number; StepConversionError otherwise.
int StepValueToInt(std::string_view value);

// One change to one control of the dialog.
struct ControlChange {
    enum class Kind : char {
        Text,      // the text (a combo box's edit field)
        Pick,      // select the item equal to Text in the control's list (-1 when absent)
        ItemIndex, // the selected index
        Checked,   // the box or radio button
        Enabled,
        Visible,
    };
    std::string Control;
    Kind What = Kind::Text;
    std::string Text;
    int Value = 0; // index, or 0/1 for the flags
};

// A list the page needs, filled before the changes are applied.
enum class StepList : char {
    TaskNames,       // through the step builder's task controller
    DialogTaskNames, // through the dialog's task controller
    VariableNames,   // the dialog's variable names
    Services,        // the installed services
    DialupEntries,   // emptied, then the phone-book entries are asked for
};

struct StepListFill {
    std::string Control;
    StepList Source;
};

struct StepMessage {
    std::string Text;
    std::string Caption;
    bool Exclamation = false; // else the information icon
};

struct StepReading {
    enum class Outcome : char {
        Open,         // fill the dialog and show it
        NoParameters, // show NoParametersMessage, open nothing
        Error,        // a conversion error outside every guarded group: ErrorText, open nothing
    };
    Outcome Result = Outcome::Open;
    unsigned StepType = 0;
    std::string Caption; // "" leaves the dialog's caption
    std::string Panel;
    std::vector<StepListFill> Lists;
    std::vector<ControlChange> Changes;        // in order, after the lists
    std::vector<StepMessage> Messages;         // shown before the dialog opens
    std::vector<std::string> Handlers;         // click and change handlers to run after the changes
    std::optional<std::string> DeployableName; // the file field holds a deployable reference
    std::optional<std::string> MailFileName;   // SMTP/SMTPEX: the body file to load
    bool MailBodyEx = false;                   // SMTPEX layout of the body file
    bool StartCursorTimer = false;             // MOVEMOUSE
    std::string ErrorText;
};

inline constexpr std::string_view NoParametersMessage = "This step has no parameters to modify.";
inline constexpr std::string_view NoParametersCaption = "No Parameters";

// Reads a whole step line.
StepReading ReadStepLine(std::string_view line);

// Applies the changes to page values (a pick sets the text and, when the page holds no list, leaves
// the index alone). Used by tests and by whatever keeps the page as values.
void ApplyStepChanges(PageValues& page, const std::vector<ControlChange>& changes);

// The deployable name of a reference "...||name||...", or nothing when the text holds no "||".
std::optional<std::string> DeployableNameOf(std::string_view text);

} // namespace zv
