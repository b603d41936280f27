/*
 * Resolves references and constants in step text before steps are tried out or a script is opened
 * in the outside editor. Deployable references are "||name||" pairs looked up in the task.
 * TestRunText swaps each pair for the deployable's local path when it builds a PLAYSTEPS macro,
 * while ExpandDeployableRefs replaces the whole text with the remote path. StepConstants expands
 * "%NAME%" from twelve built-in values, or else from the constants file, which it reads afresh on
 * every lookup. QuoteScriptFile resolves deployables first and constants second, then adds the
 * quotes.
 */
#include "stepeditor/steprun.h"

#include <algorithm>
#include <cctype>

#include "base/fileio.h"
#include "stepeditor/editorhelp.h"

namespace zv {

namespace {

// Without a closing "||" the name runs to the end of the text, so "a||b" gives "b".
std::optional<std::string> NameOfReference(std::string_view text) {
    const size_t open = text.find("||");
    if (open == std::string_view::npos)
        return std::nullopt;
    const size_t start = open + 2;
    const size_t close = text.find("||", start);
    return std::string(text.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start));
}

std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Splits on CR, LF or CR LF. An empty line between two breaks is kept, but a final break adds no
// empty line: "a\r\n\r\nb" gives "a", "", "b".
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

} // namespace

std::string DeployableLocalPath(std::string_view reference, ZVTask* task) {
    const auto name = NameOfReference(reference);
    if (!name || !task)
        return {};
    const ZVDeployable* d = task->FindDeployable(*name);
    return d ? d->LocalPath : std::string();
}

std::string ExpandDeployableRefs(std::string_view text, ZVTask* task) {
    const auto name = NameOfReference(text);
    if (name && task)
        if (const ZVDeployable* d = task->FindDeployable(*name))
            return d->RemotePath;
    return std::string(text);
}

std::string TestRunText(const std::vector<std::string>& lines, ZVTask* task) {
    std::string text;
    // The lines are joined before the search, so a pair of "||" may span two lines.
    for (const std::string& line : lines)
        text += line + "\r\n";
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find("||", pos);
        if (open == std::string::npos)
            break;
        out.append(text, pos, open - pos);
        const size_t close = text.find("||", open + 2);
        if (close == std::string::npos) {
            // A lone "||" goes with the two characters after it.
            pos = std::min(text.size(), open + 4);
            continue;
        }
        // An unknown name yields "", so the reference is removed from the output.
        out += DeployableLocalPath(std::string_view(text).substr(open, close + 2 - open), task);
        pos = close + 2;
    }
    out.append(text, pos);
    return out;
}

std::string PlayStepsMacro(const std::vector<std::string>& lines, ZVTask* task) {
    if (lines.empty())
        return {};
    return "PLAYSTEPS: " + TestRunText(lines, task);
}

StepConstants::StepConstants(std::shared_ptr<const ConstantSources> sources, Warn warn)
    : sources_(std::move(sources)), warn_(std::move(warn)) {}

std::string StepConstants::ConstantValue(std::string_view name) const {
    static constexpr std::string_view builtins[] = {"ZVDESKTOPDIR", "ZVFONTSDIR", "ZVPROGDIR",   "ZVSTARTUPDIR",
                                                    "ZVWINDIR",     "ZVSYSDIR",   "ZVWINVER",    "ZVWINUSERNAME",
                                                    "ZVDIR",        "ZVCOMPNAME", "ZVSCRIPTDIR", "ZVCURDIR"};
    const std::string upper = Upper(name);
    for (std::string_view b : builtins) {
        if (upper != b)
            continue;
        std::string value = sources_->Builtin(upper);
        // Folder values lose one trailing backslash. The version, user name and computer name are
        // returned unchanged.
        const bool folder = b != "ZVWINVER" && b != "ZVWINUSERNAME" && b != "ZVCOMPNAME";
        if (folder && !value.empty() && value.back() == '\\')
            value.pop_back();
        return value;
    }
    // An empty name, as from "%%", is never looked up in the file.
    if (upper.empty())
        return {};
    const std::string file = TZVConstants::ConstantsFileName(*sources_);
    if (!FileExists(file))
        return {};
    const auto bytes = ReadFileBytes(file);
    if (!bytes) {
        if (warn_)
            warn_(ConstantsUnreadableMessage, ConstantsUnreadableCaption);
        return {};
    }
    const std::vector<std::string> lines = Lines(*bytes);
    // The file is read as records of three lines: a name, its value, and a third line this lookup
    // skips. Names are compared exactly with the upper-cased request, so a name stored in lower
    // case never matches.
    for (size_t i = 0; i < lines.size(); i += 3) {
        if (lines[i] != upper)
            continue;
        // A matching name on the file's last line has no value line, and this is reported the same
        // way as an unreadable file.
        if (i + 1 >= lines.size()) {
            if (warn_)
                warn_(ConstantsUnreadableMessage, ConstantsUnreadableCaption);
            return {};
        }
        return lines[i + 1];
    }
    return {};
}

std::string StepConstants::ExpandConstants(std::string_view text) const {
    if (text.find('%') == std::string_view::npos)
        return std::string(text);
    std::string out;
    std::string_view rest = text;
    for (;;) {
        const size_t first = rest.find('%');
        if (first == std::string_view::npos)
            break;
        out += rest.substr(0, first);
        const size_t second = rest.find('%', first + 1);
        const std::string_view name =
            second == std::string_view::npos ? std::string_view() : rest.substr(first + 1, second - first - 1);
        // An unknown name is put back between its two percent signs. Scanning resumes after the
        // closing sign, so that sign never opens a new name.
        rest = second == std::string_view::npos ? rest.substr(first + 1) : rest.substr(second + 1);
        const std::string value = ConstantValue(name);
        if (value.empty()) {
            out += '%';
            out += name;
            out += '%';
        } else {
            out += value;
        }
    }
    out += rest;
    return out;
}

std::string QuoteScriptFile(std::string_view file, ZVTask* task, const StepConstants& constants) {
    return "\"" + constants.ExpandConstants(ExpandDeployableRefs(file, task)) + "\"";
}

std::string ScriptFileOfStep(std::string_view line) {
    if (!line.starts_with("SCRIPT: ") || line.size() < 10)
        return {};
    // Takes the text from index 9 up to one before the end, which drops the quotes: "SCRIPT:
    // \"a.bas\"" (15 characters) gives "a.bas".
    return std::string(line.substr(9, line.size() - 10));
}

bool EditScriptOfStep(IHelpLink& help, std::string_view programFolder, std::string_view line, ZVTask* task,
                      const StepConstants& constants) {
    if (line.find("SCRIPT: ") == std::string_view::npos || line.size() < 10)
        return false;
    const std::string file(line.substr(9, line.size() - 10));
    (void)help.StartProgram(ScriptEditorPath(programFolder), QuoteScriptFile(file, task, constants));
    return true;
}

} // namespace zv
