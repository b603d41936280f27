#pragma once
// The step builder's list of step lines, without any window: each step has its line, its check box
// (ticked = enabled), its icon and its selection. The window mirrors this list item for item; the
// commands (add, loop wrap, delete, move, copy, cut, paste, loop check, disabled-step indices) are
// here so they can be tested without Windows. The action tree's fixed table lives here too.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/textconv.h"

namespace zv {

// A message box the window shows for a command.
enum class StepBoxIcon { Information, Exclamation, Question };
struct StepBox {
    std::string Text;
    std::string Caption;
    StepBoxIcon Icon = StepBoxIcon::Information;
};

// Icons of the image list (fixed indices).
int KeywordIcon(std::string_view keyword);
int FixedStepIcon(std::string_view keyword, std::string_view line);
// The text before the line's first ":" ("" without one).
std::string StepKeyword(std::string_view line);
// The icon a loaded, added or pasted line shows.
int StepLineIcon(std::string_view line);
// A step line as the lists show it, the stored line left as it is: a double quote inside a text
// is stored as the byte 0x02 and shown as the quote; in the keystroke text of SEND and PASTEKEYS,
// which keeps its quotes as typed, the byte stands for a line break and shows as lineBreak.
std::string StepLineShown(std::string_view line, std::string_view lineBreak);

// Loop check over step texts: the messages in the order they are shown, and whether the steps pass.
struct LoopCheck {
    bool Ok = true;
    std::vector<StepBox> Messages;
};
LoopCheck ValidateLoops(std::span<const std::string> texts);

// The close question's text for a task name.
std::string SaveChangesQuestion(std::string_view taskName);

// The window's size and splitter limits.
struct BuilderSize {
    int Width;
    int Height;
};
BuilderSize ClampBuilderSize(BuilderSize size);
int ClampSplitter(int left);

// The action tree: nodes in tree order with their depth (0 = top level). A node with children is a group.
struct ActionNode {
    const char* Caption;
    int Image;
    int Depth;
    int StepType;          // the dialog page an action opens; -1 for a group or a fixed line
    const char* FixedLine; // the line a fixed action adds; nullptr otherwise
};
std::span<const ActionNode> ActionTree();
bool IsActionGroup(std::size_t index);
// The fixed line of an action caption, or nothing.
std::optional<std::string> FixedActionLine(std::string_view caption);
// The dialog page (step type) of an action caption, or nothing.
std::optional<int> ActionPage(std::string_view caption);

// The file an older SMTP step's body lives in, to be deleted with the step: only for the keyword SMTP
// exactly, and only when the file lies directly in the SmtpMail folder given (ending with a separator).
std::optional<std::string> SmtpBodyFileToRemove(std::string_view line, std::string_view smtpMailFolder);

struct StepItem {
    std::string Text;
    int Image = 0;
    bool Checked = true;
    bool Selected = false;
};

// What a paste of clipboard text needs from the user.
struct PastePlan {
    TStrings Lines;             // the lines to paste when nothing is asked, or when "Yes" is answered
    std::optional<StepBox> Box; // a refusal (Information) or a question (Question, Yes/No)
    bool Refused = false;       // nothing may be pasted
};
PastePlan PlanPaste(std::string_view clipboardText);

// What a copy puts on the clipboard.
struct CopyResult {
    std::string Text;            // "" when nothing is to be put on the clipboard
    std::optional<StepBox> Note; // shown when LOGIN steps were left out
};

class TStepList {
public:
    // Loads the task's steps, all ticked, then clears the boxes of the disabled indices (the first count
    // entries; an index naming no step is ignored). Throws std::invalid_argument for an entry that is not
    // a decimal number. Clears the changed flag.
    void Load(const TStrings& steps, const TStrings& disabled, int32_t disabledCount);
    // The disabled indices from the boxes, in list order.
    TStrings DisabledSteps() const;
    TStrings Lines() const;

    const std::vector<StepItem>& Items() const { return items_; }
    std::size_t Count() const { return items_.size(); }
    bool Changed() const { return changed_; }
    void ClearChanged() { changed_ = false; }

    void Select(std::size_t index, bool selected);
    void SelectOnly(std::size_t index);
    void ClearSelection();
    int FirstSelected() const; // -1 without a selection
    std::size_t SelectedCount() const;
    // Ticks or clears a box; a change of state sets the changed flag.
    void SetChecked(std::size_t index, bool checked);

    // Adds a line: "" adds nothing; a line with "ENDLOOP: " wraps the whole list in BEGINLOOP/ENDLOOP;
    // otherwise inserted above the first selected step when insert is set and a step is selected, else
    // appended. Returns the index of the new step (the top one for a wrap), -1 when nothing was added.
    int AddLine(const std::string& line, bool insert);
    // Deletes the selected steps; returns their texts in list order (for the mail body files).
    TStrings DeleteSelected();
    void EraseAll();
    bool MoveUp();
    bool MoveDown();
    // Moves the selected steps so that the first lands at target (a drop on the step at target, or
    // target = Count() below the last step). The moved steps end unselected.
    void MoveSteps(int target);
    CopyResult CopySelected() const;
    // Pastes lines above the first selected step in their order, or at the end.
    void PasteLines(const TStrings& lines);
    // Replaces the step at index by an edited line: its check box stays as it was, it is left
    // unselected, and its icon is that of the new line's keyword alone.
    void Replace(std::size_t index, const std::string& line);

private:
    void Insert(std::size_t index, const std::string& line, int image);
    std::vector<StepItem> items_;
    bool changed_ = false;
};

} // namespace zv
