/*
 * Keeps the step builder's portable rules apart from any window: icon lookup for step lines, the
 * flat action tree table, the loop check, LOGIN filtering on copy and paste, and TStepList, the
 * ordered model of step items with text, image, check box and selection. The builder calls a
 * TStepList command and then shows the items again, so item k of the model is step k of the list
 * view. Edits set changed_, selection calls leave it alone, and Load clears it. Load and
 * DisabledSteps translate between the stored form, lines plus a list of unchecked indexes, and the
 * items.
 */
#include "stepeditor/steplist.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "taskmodel/stepparams.h"

namespace zv {

namespace {

// Pairs a lookup key with an image index; KeywordIcons keys it by keyword, FixedLineIcons by a
// complete line.
struct IconEntry {
    std::string_view Key;
    int Image;
};

// Searched linearly by KeywordIcon with exact, case-sensitive keys; a keyword not listed here gets
// 48. BEGINLOOP and ENDLOOP share one image, as do SMTP and SMTPEX.
constexpr std::array<IconEntry, 70> KeywordIcons{{
    {"SEND", 58},         {"FOCUS", 18},        {"START", 56},        {"OS", 9},
    {"SOUND", 60},        {"PAUSE", 47},        {"WAIT", 49},         {"INTERNET", 21},
    {"DDE", 61},          {"SCRIPT", 42},       {"RECORD", 5},        {"RECORDEX", 51},
    {"OPEN", 57},         {"PRINT", 59},        {"MESSAGE", 33},      {"REMINDER", 14},
    {"POP", 55},          {"COPY", 22},         {"MOVE", 35},         {"RENAME", 37},
    {"DELETE", 25},       {"MAKEDIR", 23},      {"REMDIR", 81},       {"CHECKMAIL", 10},
    {"FTPUPLOAD", 71},    {"FTPDOWNLOAD", 70},  {"FTPLOGIN", 67},     {"FTPLOGOUT", 68},
    {"FTPRENAME", 73},    {"FTPDELETE", 65},    {"FTPREMDIR", 72},    {"FTPMAKEDIR", 69},
    {"FTPLISTDIR", 29},   {"FTPUPLOADEX", 63},  {"FTPDNLOADEX", 66},  {"FTPCD", 64},
    {"CD", 46},           {"REM", 62},          {"BEGINLOOP", 50},    {"ENDLOOP", 50},
    {"SMTP", 26},         {"SMTPEX", 26},       {"MAXIMIZE", 32},     {"MINIMIZE", 34},
    {"RESTORE", 38},      {"CLOSEWIND", 19},    {"FINDTEXT", 27},     {"HIDE", 30},
    {"UNHIDE", 44},       {"LOGIN", 87},        {"PASSWORD", 88},     {"PROMPT", 89},
    {"DISAPPEAR", 90},    {"MOVEMOUSE", 92},    {"INSTSERVICE", 99},  {"REMSERVICE", 100},
    {"STRTSERVICE", 101}, {"STOPSERVICE", 102}, {"PAUSSERVICE", 110}, {"CONTSERVICE", 109},
    {"WEBSITE", 112},     {"CREATEVAR", 114},   {"SETVAR", 116},      {"RUPDATE", 117},
    {"SENDVAR", 115},     {"INPUTTOVAR", 119},  {"PASTEKEYS", 121},   {"STARTTASK", 120},
    {"PING", 122},        {"DISABLETASK", 123},
}};

// Images for complete lines of the SECURITY, OS, CLIPBOARD and MOUSE keywords, where one keyword
// covers several actions; FixedStepIcon compares the entire line, quotes and blanks included, so a
// line differing in any character gets 0.
constexpr std::array<IconEntry, 19> FixedLineIcons{{
    {"OS: Reboot Computer", 79},
    {"OS: Shutdown Windows", 77},
    {"OS: Shutdown Zentrova", 78},
    {"OS: Logout", 76},
    {"OS: Login", 86},
    {"SECURITY: \"Lock Keyboard\"", 82},
    {"SECURITY: \"Lock Mouse\"", 83},
    {"SECURITY: \"Unlock Keyboard\"", 84},
    {"SECURITY: \"Unlock Mouse\"", 85},
    {"CLIPBOARD: \"Cut\"", 105},
    {"CLIPBOARD: \"Copy\"", 104},
    {"CLIPBOARD: \"Paste\"", 106},
    {"CLIPBOARD: \"Clear\"", 111},
    {"MOUSE: \"Left Click\"", 93},
    {"MOUSE: \"Left DblClick\"", 94},
    {"MOUSE: \"Right Click\"", 95},
    {"MOUSE: \"Right DblClick\"", 96},
    {"MOUSE: \"Middle Click\"", 97},
    {"MOUSE: \"Middle DblClick\"", 98},
}};

// clang-format off
constexpr ActionNode Tree[] = {
    {"General", 80, 0, -1, nullptr},
    {"Start an application", 56, 1, 0, nullptr},
    {"Open a document", 57, 1, 12, nullptr},
    {"Send keystrokes", 58, 1, 8, nullptr},
    {"Paste Keys", 121, 1, 67, nullptr},
    {"Print a document", 59, 1, 13, nullptr},
    {"Message", 33, 1, 14, nullptr},
    {"Reminder", 14, 1, 15, nullptr},
    {"Play a sound", 60, 1, 4, nullptr},
    {"DDE Command", 61, 1, 1, nullptr},
    {"Comment", 62, 1, 36, nullptr},
    {"Window", 28, 0, -1, nullptr},
    {"Focus", 18, 1, 6, nullptr},
    {"Maximize", 32, 1, 40, nullptr},
    {"Minimize", 34, 1, 41, nullptr},
    {"Restore", 38, 1, 42, nullptr},
    {"Focus Window Containing", 27, 1, 43, nullptr},
    {"Close", 19, 1, 44, nullptr},
    {"Hide", 30, 1, 45, nullptr},
    {"Unhide", 44, 1, 46, nullptr},
    {"Internet", 53, 0, -1, nullptr},
    {"Dial-up", 21, 1, 10, nullptr},
    {"Open webpage", 112, 1, 61, nullptr},
    {"Ping Machine", 122, 1, 70, nullptr},
    {"FTP", 74, 1, -1, nullptr},
    {"FTP Quick Send", 71, 2, 20, nullptr},
    {"FTP Quick Retrieve", 70, 2, 21, nullptr},
    {"FTP Login", 67, 2, 30, nullptr},
    {"FTP Rename", 73, 2, 25, nullptr},
    {"FTP Upload", 63, 2, 32, nullptr},
    {"FTP Download", 66, 2, 33, nullptr},
    {"FTP Delete", 65, 2, 26, nullptr},
    {"FTP Make Directory", 69, 2, 27, nullptr},
    {"FTP Remove Directory", 72, 2, 28, nullptr},
    {"FTP Logout", 68, 2, -1, "FTPLOGOUT: \"Current\""},
    {"FTP Change Directory", 64, 2, 34, nullptr},
    {"E-Mail", 26, 1, -1, nullptr},
    {"Check for mail", 55, 2, 16, nullptr},
    {"Send Message", 26, 2, 72, nullptr},
    {"Mouse", 91, 0, -1, nullptr},
    {"Move to location", 92, 1, 52, nullptr},
    {"Left click", 93, 1, -1, "MOUSE: \"Left Click\""},
    {"Left double click", 94, 1, -1, "MOUSE: \"Left DblClick\""},
    {"Right click", 95, 1, -1, "MOUSE: \"Right Click\""},
    {"Right double click", 96, 1, -1, "MOUSE: \"Right DblClick\""},
    {"Middle click", 97, 1, -1, "MOUSE: \"Middle Click\""},
    {"Middle double click", 98, 1, -1, "MOUSE: \"Middle DblClick\""},
    {"File I/O", 17, 0, -1, nullptr},
    {"Copy a file", 22, 1, 17, nullptr},
    {"Move a file", 35, 1, 19, nullptr},
    {"Rename a file", 37, 1, 18, nullptr},
    {"Delete a file", 25, 1, 22, nullptr},
    {"Create a directory", 23, 1, 23, nullptr},
    {"Remove a directory", 81, 1, 24, nullptr},
    {"Change directory", 46, 1, 35, nullptr},
    {"Clipboard", 103, 0, -1, nullptr},
    {"Cut", 105, 1, -1, "CLIPBOARD: \"Cut\""},
    {"Copy", 104, 1, -1, "CLIPBOARD: \"Copy\""},
    {"Paste", 106, 1, -1, "CLIPBOARD: \"Paste\""},
    {"Clear", 111, 1, -1, "CLIPBOARD: \"Clear\""},
    {"System", 75, 0, -1, nullptr},
    {"Reboot", 79, 1, -1, "OS: Reboot Computer"},
    {"Shutdown", 77, 1, -1, "OS: Shutdown Windows"},
    {"Quit Zentrova", 78, 1, -1, "OS: Shutdown Zentrova"},
    {"Logout", 76, 1, -1, "OS: Logout"},
    {"Update Zentrova", 117, 1, 65, nullptr},
    {"Control Panel", 107, 0, -1, nullptr},
    {"Services", 108, 1, -1, nullptr},
    {"Start a service", 101, 2, 56, nullptr},
    {"Stop a service", 102, 2, 58, nullptr},
    {"Pause a service", 110, 2, 57, nullptr},
    {"Continue a service", 109, 2, 59, nullptr},
    {"Install a service", 99, 2, 54, nullptr},
    {"Remove a service", 100, 2, 55, nullptr},
    {"Flow Control", 52, 0, -1, nullptr},
    {"Pause", 47, 1, 5, nullptr},
    {"Loop", 50, 1, 38, nullptr},
    {"Prompt", 89, 1, 50, nullptr},
    {"Wait for a window", 49, 1, 9, nullptr},
    {"Wait for a window to disappear", 90, 1, 51, nullptr},
    {"Start Another Task", 120, 1, 68, nullptr},
    {"Disable This Task", 123, 1, -1, "DISABLETASK: \"\""},
    {"Security", 86, 0, -1, nullptr},
    {"Lock Mouse", 83, 1, -1, "SECURITY: \"Lock Mouse\""},
    {"Lock Keyboard", 82, 1, -1, "SECURITY: \"Lock Keyboard\""},
    {"Unlock Mouse", 85, 1, -1, "SECURITY: \"Unlock Mouse\""},
    {"Unlock Keyboard", 84, 1, -1, "SECURITY: \"Unlock Keyboard\""},
    {"Password", 88, 1, 49, nullptr},
    {"Recorder", 51, 0, -1, nullptr},
    {"Record events", 51, 1, 69, nullptr},
    {"BASIC Scripting", 42, 0, -1, nullptr},
    {"Run a BASIC script", 42, 1, 3, nullptr},
    {"Variables", 118, 0, -1, nullptr},
    {"Create variable", 114, 1, 62, nullptr},
    {"Set variable", 116, 1, 63, nullptr},
    {"Input variable", 119, 1, 66, nullptr},
    {"Send variable", 115, 1, 64, nullptr},
};
// clang-format on

constexpr std::string_view LoginPrefix = "LOGIN: ";

// True when the first line, or any line that follows a CRLF, starts with the LOGIN prefix;
// PlanPaste runs it on the raw clipboard text to decide whether to filter.
bool HoldsLogin(std::string_view text) {
    return text.starts_with(LoginPrefix) || text.find("\r\nLOGIN: ") != std::string_view::npos;
}

// Group rows, those followed by a deeper row, are skipped, so a group caption yields nullptr;
// among leaves the first exact caption match wins.
const ActionNode* FindAction(std::string_view caption) {
    const auto nodes = ActionTree();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!IsActionGroup(i) && caption == nodes[i].Caption)
            return &nodes[i];
    return nullptr;
}

} // namespace

// An empty or unknown keyword falls through to 48.
int KeywordIcon(std::string_view keyword) {
    for (const auto& entry : KeywordIcons)
        if (entry.Key == keyword)
            return entry.Image;
    return 48;
}

// The four fixed-line keywords are looked up by the whole line, e.g. "MOUSE: \"Left Click\"" gives
// 93, and an unlisted line under them gives 0 rather than the fallback 48; any other keyword goes
// to KeywordIcon.
int FixedStepIcon(std::string_view keyword, std::string_view line) {
    if (keyword == "SECURITY" || keyword == "OS" || keyword == "CLIPBOARD" || keyword == "MOUSE") {
        for (const auto& entry : FixedLineIcons)
            if (entry.Key == line)
                return entry.Image;
        return 0;
    }
    return KeywordIcon(keyword);
}

// Text before the first colon, e.g. "FTPCD" for "FTPCD: \"/pub\""; empty without a colon, which
// KeywordIcon turns into 48.
std::string StepKeyword(std::string_view line) {
    const auto colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(line.substr(0, colon));
}

// The image Load, AddLine and PasteLines give a line; Replace uses the keyword image alone
// instead.
int StepLineIcon(std::string_view line) {
    return FixedStepIcon(StepKeyword(line), line);
}

std::string StepLineShown(std::string_view line, std::string_view lineBreak) {
    // The keystroke text is the rest of the line after the pause flag and pause (SEND) or the
    // empty field (PASTEKEYS), as the dialog reads it back.
    const std::string keyword = StepKeyword(line);
    // SEND holds two fields ahead of its keys and PASTEKEYS one; any other keyword has no
    // keystroke part, so keysAt stays at the end and every \x02 becomes a quote.
    const int fieldsBeforeKeys = keyword == "SEND" ? 2 : keyword == "PASTEKEYS" ? 1 : 0;
    std::size_t keysAt = line.size();
    // keyword.size() + 2 skips the keyword, colon and blank, and rest loses one leading field per
    // CutNextParam call, so its remaining length fixes where the keys begin. A line too short to
    // hold keyword, colon and blank keeps keysAt at the end.
    if (fieldsBeforeKeys > 0 && keyword.size() + 2 <= line.size()) {
        std::string rest(line.substr(keyword.size() + 2));
        for (int i = 0; i < fieldsBeforeKeys; ++i)
            (void)CutNextParam(rest);
        keysAt = line.size() - rest.size();
    }
    std::string shown;
    shown.reserve(line.size());
    // Before keysAt a \x02 is shown as a double quote, from keysAt on as lineBreak; every other
    // character is copied unchanged.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\x02')
            shown += line[i];
        else if (i < keysAt)
            shown += '"';
        else
            shown += lineBreak;
    }
    return shown;
}

// Scans the texts once, counting BEGINLOOP and ENDLOOP anywhere in a line, so one line holding
// both counts both and leaves the loop closed. A BEGINLOOP met while a loop is open adds one
// nesting message per occurrence. Ok is set false in each failing case and otherwise keeps the
// LoopCheck default.
LoopCheck ValidateLoops(std::span<const std::string> texts) {
    LoopCheck check;
    int begins = 0;
    int ends = 0;
    bool open = false;
    bool nested = false;
    for (const auto& text : texts) {
        if (text.find("BEGINLOOP: ") != std::string::npos) {
            ++begins;
            if (open) {
                nested = true;
                check.Messages.push_back({"Zentrova does not currently support nested loops.", "Nested Loop Detected",
                                          StepBoxIcon::Information});
            }
            open = true;
        }
        // An ENDLOOP closes the loop whether or not one was open; a stray one only shows in the
        // count comparison below.
        if (text.find("ENDLOOP: ") != std::string::npos) {
            ++ends;
            open = false;
        }
    }
    // Nesting outranks the other checks, and its messages were already added in the scan.
    if (nested) {
        check.Ok = false;
    } else if (open) {
        check.Ok = false;
        check.Messages.push_back({"The block is illegal.  Please ensure all BEGINLOOPs have a corresponding ENDLOOP.",
                                  "Illegal Block", StepBoxIcon::Exclamation});
    } else if (begins != ends) {
        check.Ok = false;
        check.Messages.push_back({begins > ends
                                      ? "There are more BeginLoops than EndLoops.  Please check your task again."
                                      : "There are more EndLoops than BeginLoops.  Please check your task again.",
                                  "Illegal Block", StepBoxIcon::Exclamation});
    }
    return check;
}

// An empty name puts the question mark inside the quotes, as "Untitled?"; a named task gets it
// after a blank, e.g. Save changes made to "Backup" ?
std::string SaveChangesQuestion(std::string_view taskName) {
    if (taskName.empty())
        return "Save changes made to: \"Untitled?\"";
    return "Save changes made to \"" + std::string(taskName) + "\" ?";
}

// Each side is raised on its own to at least 579 wide and 344 high; larger sizes pass unchanged.
BuilderSize ClampBuilderSize(BuilderSize size) {
    return {std::max(size.Width, 579), std::max(size.Height, 344)};
}

// Only a lower bound of 124; nothing here limits how far right the splitter goes.
int ClampSplitter(int left) {
    return std::max(left, 124);
}

// The whole tree in display order; each row's Depth gives its level, and StepType or FixedLine
// tells what choosing a leaf does.
std::span<const ActionNode> ActionTree() {
    return Tree;
}

// Groups are derived from order, not stored: a row is a group exactly when the next row is deeper.
// "FTP" at depth 1 is followed by depth 2, so it is a group; the last row and an index past the
// end never are.
bool IsActionGroup(std::size_t index) {
    const auto nodes = ActionTree();
    return index + 1 < nodes.size() && nodes[index + 1].Depth > nodes[index].Depth;
}

// The ready-made line of a leaf that needs no parameter dialog, e.g. "Reboot" gives "OS: Reboot
// Computer"; nullopt for unknown captions, groups and leaves without a fixed line.
std::optional<std::string> FixedActionLine(std::string_view caption) {
    const auto* node = FindAction(caption);
    if (node == nullptr || node->FixedLine == nullptr)
        return std::nullopt;
    return std::string(node->FixedLine);
}

// The step type a leaf opens, e.g. "Ping Machine" gives 70; nullopt for unknown captions, groups
// and fixed-line leaves, whose StepType is -1.
std::optional<int> ActionPage(std::string_view caption) {
    const auto* node = FindAction(caption);
    if (node == nullptr || node->StepType < 0)
        return std::nullopt;
    return node->StepType;
}

// Returns the body file named in an SMTP step's sixth comma-separated field when it lies directly
// in smtpMailFolder; nullopt for another keyword or an empty folder.
std::optional<std::string> SmtpBodyFileToRemove(std::string_view line, std::string_view smtpMailFolder) {
    if (StepKeyword(line) != "SMTP" || smtpMailFolder.empty())
        return std::nullopt;
    std::string_view rest = line;
    // After five commas rest holds everything past the fifth, so any later commas stay part of the
    // sixth field; fewer than five commas gives nullopt.
    for (int i = 0; i < 5; ++i) {
        const auto comma = rest.find(',');
        if (comma == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(comma + 1);
    }
    // Blanks around the quoted sixth field are not part of the name.
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);
    // The first and last characters are taken as the quotes and dropped without being checked, so
    // at least two must remain.
    if (rest.size() < 2)
        return std::nullopt;
    const std::string_view name = rest.substr(1, rest.size() - 2);
    // An equal length would leave an empty leaf, so the name must be strictly longer than the
    // folder.
    if (name.size() <= smtpMailFolder.size())
        return std::nullopt;
    // Case-insensitive folder comparison, as Windows paths are.
    for (std::size_t i = 0; i < smtpMailFolder.size(); ++i) {
        const auto a = static_cast<unsigned char>(name[i]);
        const auto b = static_cast<unsigned char>(smtpMailFolder[i]);
        if (std::tolower(a) != std::tolower(b))
            return std::nullopt;
    }
    // smtpMailFolder needs its trailing separator: with "C:\Mail\" the name "c:\mail\body1.txt"
    // leaves leaf "body1.txt" and is returned, but with "C:\Mail" the leaf starts with "\" and is
    // refused, as is any leaf naming a subfolder or drive.
    const std::string_view leaf = name.substr(smtpMailFolder.size());
    if (leaf.find_first_of("\\/:") != std::string_view::npos || leaf == "." || leaf == "..")
        return std::nullopt;
    return std::string(name);
}

// Splits at CRLF, CR or LF; a trailing break adds no empty line, while blank lines between breaks
// stay as empty strings. Text without a LOGIN line comes back as lines only; with one, the plan
// either refuses the paste or drops the LOGIN lines and asks whether to go on.
PastePlan PlanPaste(std::string_view text) {
    PastePlan plan;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            plan.Lines.emplace_back(text.substr(start));
            break;
        }
        plan.Lines.emplace_back(text.substr(start, end - start));
        // A CR directly followed by LF is one break, so "a\r\nb" gives two lines, not three.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    if (!HoldsLogin(text))
        return plan;
    // With under two lines the only line starts with LOGIN, so nothing is left to paste and
    // Refused is set.
    if (plan.Lines.size() < 2) {
        plan.Lines.clear();
        plan.Refused = true;
        plan.Box = StepBox{"For security reasons, LOGIN steps cannot be pasted, and must be added manually.",
                           "Cannot Paste Commands", StepBoxIcon::Information};
        return plan;
    }
    // Only lines beginning with the prefix are dropped; the question box is set even when every
    // line was LOGIN.
    std::erase_if(plan.Lines, [](const std::string& line) { return line.starts_with(LoginPrefix); });
    plan.Box = StepBox{"For security reasons, LOGIN steps cannot be pasted, and must be added manually.  Paste "
                       "other steps anyway?",
                       "Continue Paste", StepBoxIcon::Question};
    return plan;
}

// Every item starts checked and unselected with its line image; the first disabledCount entries of
// disabled are indexes of steps to uncheck. items_ is replaced only at the end, so a throw leaves
// the current items as they were.
void TStepList::Load(const TStrings& steps, const TStrings& disabled, int32_t disabledCount) {
    std::vector<StepItem> items;
    items.reserve(steps.size());
    for (const auto& line : steps)
        items.push_back({line, StepLineIcon(line), true, false});
    // A negative count reads no entries, and a count past the list reads what is there, e.g. 5
    // with three entries reads three.
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max(disabledCount, 0)), disabled.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& entry = disabled[i];
        long long value = 0;
        const char* first = entry.data();
        const char* last = first + entry.size();
        if (first != last && *first == '+')
            ++first;
        // Entries must be whole decimal integers with at most a leading '+'; an empty entry,
        // trailing blanks or a value out of range of long long throws.
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (first == last || ec != std::errc() || ptr != last)
            throw std::invalid_argument("'" + entry + "' is not a valid integer value");
        // Indexes outside the steps are ignored, e.g. with four steps "+2" unchecks step 2 while
        // "7" or "-1" changes nothing.
        if (value >= 0 && static_cast<unsigned long long>(value) < items.size())
            items[static_cast<std::size_t>(value)].Checked = false;
    }
    items_ = std::move(items);
    changed_ = false;
}

// The inverse of Load's disabled list: unchecked indexes, ascending, as decimal text.
TStrings TStepList::DisabledSteps() const {
    TStrings out;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].Checked)
            out.push_back(std::to_string(i));
    return out;
}

TStrings TStepList::Lines() const {
    TStrings out;
    out.reserve(items_.size());
    for (const auto& item : items_)
        out.push_back(item.Text);
    return out;
}

// Out-of-range indexes are ignored, and selection never marks the list changed.
void TStepList::Select(std::size_t index, bool selected) {
    if (index < items_.size())
        items_[index].Selected = selected;
}

// An out-of-range index just clears the selection.
void TStepList::SelectOnly(std::size_t index) {
    ClearSelection();
    Select(index, true);
}

void TStepList::ClearSelection() {
    for (auto& item : items_)
        item.Selected = false;
}

int TStepList::FirstSelected() const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Selected)
            return static_cast<int>(i);
    return -1;
}

std::size_t TStepList::SelectedCount() const {
    return static_cast<std::size_t>(
        std::count_if(items_.begin(), items_.end(), [](const StepItem& i) { return i.Selected; }));
}

// Only an actual change of the box marks the list changed, so PullState reading unchanged boxes
// back leaves Changed() false.
void TStepList::SetChecked(std::size_t index, bool checked) {
    if (index >= items_.size() || items_[index].Checked == checked)
        return;
    items_[index].Checked = checked;
    changed_ = true;
}

// An index past the end appends; new items are checked and unselected.
void TStepList::Insert(std::size_t index, const std::string& line, int image) {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                  StepItem{line, image, true, false});
    changed_ = true;
}

// Returns the new line's index, or -1 for an empty line. An ENDLOOP line goes to the end and a
// blank BEGINLOOP to the top, both with the loop image, so the whole list becomes the loop body
// and 0 is returned. Otherwise insert places the line above the first selected step, or at the end
// when nothing is selected or insert is false.
int TStepList::AddLine(const std::string& line, bool insert) {
    if (line.empty())
        return -1;
    if (line.find("ENDLOOP: ") != std::string::npos) {
        const int image = KeywordIcon("ENDLOOP");
        Insert(items_.size(), line, image);
        Insert(0, "BEGINLOOP: \"\"", image);
        return 0;
    }
    const int first = FirstSelected();
    const std::size_t at = insert && first >= 0 ? static_cast<std::size_t>(first) : items_.size();
    Insert(at, line, StepLineIcon(line));
    return static_cast<int>(at);
}

// One pass keeps unselected items in order and returns the removed texts in list order; items_ is
// replaced only after the pass.
TStrings TStepList::DeleteSelected() {
    TStrings removed;
    std::vector<StepItem> kept;
    for (auto& item : items_) {
        if (item.Selected)
            removed.push_back(std::move(item.Text));
        else
            kept.push_back(std::move(item));
    }
    if (!removed.empty())
        changed_ = true;
    items_ = std::move(kept);
    return removed;
}

void TStepList::EraseAll() {
    if (items_.empty())
        return;
    items_.clear();
    changed_ = true;
}

// Refused when nothing is selected or the first selected step is at the top. Scanning downwards
// moves a selected run together: with A B C D and C, D selected, C swaps with B, then D with B,
// giving A C D B.
bool TStepList::MoveUp() {
    const int first = FirstSelected();
    if (first <= 0)
        return false;
    for (std::size_t k = 1; k < items_.size(); ++k)
        if (items_[k].Selected)
            std::swap(items_[k - 1], items_[k]);
    changed_ = true;
    return true;
}

// The mirror of MoveUp: refused when the last step is selected, and scanning upwards keeps a
// selected run together.
bool TStepList::MoveDown() {
    if (items_.empty() || FirstSelected() < 0 || items_.back().Selected)
        return false;
    for (std::size_t k = items_.size() - 1; k-- > 0;)
        if (items_[k].Selected)
            std::swap(items_[k], items_[k + 1]);
    changed_ = true;
    return true;
}

// Drag-drop move: target is a step index, Count() meaning the end, and -1 (outside the list) does
// nothing. The first selected index k decides the direction; moved items lose their selection.
void TStepList::MoveSteps(int target) {
    const int k = FirstSelected();
    if (k < 0 || target < 0)
        return;
    target = std::min(target, static_cast<int>(items_.size()));
    const int d = k - target;
    if (d == 0)
        return;
    if (d > 0) {
        // Upwards: every selected step moves up d places, taken from the top.
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (!items_[i].Selected)
                continue;
            StepItem item = std::move(items_[i]);
            item.Selected = false;
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            // i - d never goes below zero, since i ≥ k and d ≤ k. Each move erases at i and
            // inserts lower, so later indexes still hold unmoved items and gaps are kept: A B C D
            // E with B, D selected and target 0 gives B A D C E.
            const std::size_t to = i - static_cast<std::size_t>(d);
            items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
        }
    } else {
        // Downwards: the selected steps, in their order, go just above the first unselected step at or
        // after the target (at the end when there is none).
        std::vector<StepItem> moved;
        std::vector<StepItem> rest;
        std::size_t anchor = SIZE_MAX;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].Selected) {
                moved.push_back(std::move(items_[i]));
                moved.back().Selected = false;
            } else {
                // anchor compares original indexes: A B C D E with A, C selected and target 4
                // leaves rest B D E with anchor 2, giving B D A C E; target 5 finds no anchor and
                // gives B D E A C.
                if (anchor == SIZE_MAX && i >= static_cast<std::size_t>(target))
                    anchor = rest.size();
                rest.push_back(std::move(items_[i]));
            }
        }
        if (anchor == SIZE_MAX)
            anchor = rest.size();
        rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(anchor), std::make_move_iterator(moved.begin()),
                    std::make_move_iterator(moved.end()));
        items_ = std::move(rest);
    }
    changed_ = true;
}

// Selected lines are joined in list order, each followed by CRLF, which PlanPaste splits back
// without an empty last line. LOGIN lines are left out and Note reports it once; Text is empty
// when nothing else was selected.
CopyResult TStepList::CopySelected() const {
    CopyResult result;
    bool leftOut = false;
    for (const auto& item : items_) {
        if (!item.Selected)
            continue;
        if (item.Text.starts_with(LoginPrefix)) {
            leftOut = true;
            continue;
        }
        result.Text += item.Text;
        result.Text += "\r\n";
    }
    if (leftOut)
        result.Note = StepBox{"Please note that, for security reasons, Zentrova does not support the pasting of LOGIN "
                              "steps into tasks.",
                              "Login Paste Not Supported", StepBoxIcon::Information};
    return result;
}

// The lines go in order as a block above the first selected step, or at the end when nothing is
// selected; selection flags stay on the shifted items. Unlike AddLine, empty lines are inserted
// too.
void TStepList::PasteLines(const TStrings& lines) {
    const int first = FirstSelected();
    std::size_t at = first >= 0 ? static_cast<std::size_t>(first) : items_.size();
    for (const auto& line : lines)
        Insert(at++, line, StepLineIcon(line));
}

// Keeps the item's check box but unselects it and takes the image from the keyword alone, not the
// whole-line table. Out-of-range indexes and empty lines are ignored.
void TStepList::Replace(std::size_t index, const std::string& line) {
    if (index >= items_.size() || line.empty())
        return;
    StepItem& item = items_[index];
    item.Text = line;
    item.Image = KeywordIcon(StepKeyword(line));
    item.Selected = false;
    changed_ = true;
}

} // namespace zv
