#pragma once
// The mail body file of an SMTPEX step: a file of its own in the "SmtpMail" folder under the program
// folder, named by the digits of the local date and time and ".zvm". The folder and the clock are given,
// so the same code serves the dialog and the tests.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "stepeditor/pagecheck.h"
#include "stepeditor/stepwriter.h"

namespace zv {

// Where the dialog's mail file name came from.
enum class MailBodyOrigin {
    SmtpMailFolder, // an SMTPEX line (or a new step): a bare file name in the SmtpMail folder, "" for none
    FullPath,       // an older SMTP line: the full path of its body file, moved into SmtpMail on save
};

struct MailBodySave {
    bool Written = false;
    std::string FileName; // the bare name for the step line ("" when the name was refused)
    std::string FullPath; // where the body was written
    std::optional<PageMessage> Message;
};

struct MailBodyLoad {
    std::string Body; // lines separated by CR LF; "" when not read
    std::optional<PageMessage> Message;
};

class TMailBodyStore {
public:
    using Clock = std::function<TDateTime()>;
    // programFolder ends with the path separator.
    TMailBodyStore(std::string programFolder, Clock clock);

    // The SmtpMail folder, ending with the path separator.
    std::string Folder() const;
    // A name for a new body file: the date-time digits and ".zvm", counted up until no file of that name exists.
    std::string NewFileName() const;
    // The message for a name of the SmtpMail folder that is not a bare file name (a folder part, a drive or
    // ".."); none when it is one. The empty name (a new body) passes.
    static std::optional<PageMessage> CheckFileName(std::string_view fileName);

    // Writes the body: under a new name when mailFileName is "", else under its file name in the SmtpMail
    // folder, with ".zvm" added unless that is already the file's extension. The file is replaced in one
    // step, so its old body is gone only once the new one is written. An older SMTP step's file is deleted
    // once the copy in SmtpMail was written; no other file is deleted. A name of the SmtpMail folder that
    // is not a bare file name is refused and no file is touched.
    MailBodySave Save(std::string_view mailFileName, MailBodyOrigin origin, std::string_view body) const;
    // Reads a body back; line breaks of any kind become CR LF.
    MailBodyLoad Load(std::string_view mailFileName, MailBodyOrigin origin) const;

private:
    std::string programFolder_;
    Clock clock_;
};

// The digits of the date and time, each part without leading zeros, then ".zvm".
std::string MailBodyFileName(const DateParts& when);

// What the dialog keeps about the body file of the step it shows.
struct MailBodyState {
    std::string MailFileName; // "" for a new step; the line's sixth field when a step is read back
    MailBodyOrigin Origin = MailBodyOrigin::SmtpMailFolder;
};

// The check to make before an SMTPEX line is written: a body name of the SmtpMail folder that is not a
// bare file name is refused (the message of TMailBodyStore::CheckFileName).
std::optional<PageMessage> CheckMailBodyState(const MailBodyState& state);

// The saver BuildStepLine calls for an SMTPEX step: writes the body under the state's name, passes a
// message to show when there is one, and leaves the state naming the written file of the SmtpMail folder.
MailBodySaver MakeMailBodySaver(const TMailBodyStore& store, MailBodyState& state, std::string body,
                                std::function<void(const PageMessage&)> show);

} // namespace zv
