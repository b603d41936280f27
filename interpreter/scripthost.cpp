#include "interpreter/scripthost.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "basic/files.h"
#include "basic/systemtext.h"
#include "basic/text.h"
#include "basic/value.h"
#include "interpreter/desktop.h"
#include "interpreter/interpreter.h"
#include "interpreter/scriptkeys.h"

namespace zv {

namespace {

// Boxes of a run come to the front: the task service that shows them has no visible window.
constexpr unsigned mbSetForeground = 0x10000;
// The buttons, icons, default button and modality bits of MsgBox, and its help button.
constexpr unsigned MsgBoxTypeBits = 0x00000FFF | 0x00003000 | 0x00004000 | 0x000F0000;
// How long AppActivate waits for the window of a program that is still starting, and how often
// it looks.
constexpr uint32_t AppActivateWaitMs = 5000, AppActivateSliceMs = 100;

using Chars = std::u32string;

bool StartsWith(const Chars& text, const Chars& head) {
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}
bool EndsWith(const Chars& text, const Chars& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A file (not a folder) of that name, the name as the system gets it.
bool IsFile(const std::string& name) {
    try {
        const std::string utf8 = basic::ToSystemUtf8(name);
        const std::optional<int32_t> attributes =
            basic::FileAttributesAt(std::filesystem::path(std::u8string(utf8.begin(), utf8.end())));
        return attributes && !(*attributes & basic::AttrDirectory);
    } catch (const std::exception&) {
        return false; // no name of a file
    }
}

} // namespace

std::string PickWindowTitle(const std::vector<std::string>& titles, const std::string& title) {
    if (title.empty())
        return {};
    const Chars wanted = basic::text::Chars(title, true);
    std::vector<Chars> lowered;
    for (const std::string& candidate : titles)
        lowered.push_back(basic::text::Chars(candidate, true));
    for (auto match : {+[](const Chars& t, const Chars& w) { return t == w; },
                       +[](const Chars& t, const Chars& w) { return StartsWith(t, w); },
                       +[](const Chars& t, const Chars& w) { return EndsWith(t, w); }})
        for (size_t i = 0; i < titles.size(); ++i)
            if (match(lowered[i], wanted))
                return titles[i];
    return {};
}

std::string ProgramInFolder(const std::string& commandLine, const std::string& folder) {
    if (folder.empty())
        return commandLine;
    // The program is the first word, or the text between the leading double quotes.
    size_t start = commandLine.find_first_not_of(' ');
    if (start == std::string::npos)
        return commandLine;
    const bool quoted = commandLine[start] == '"';
    if (quoted)
        ++start;
    size_t end = commandLine.find(quoted ? '"' : ' ', start);
    if (end == std::string::npos)
        end = commandLine.size();
    const std::string program = commandLine.substr(start, end - start);
    const std::string resolved = ResolvePathIn(folder, program);
    if (resolved == program)
        return commandLine; // an absolute name, or nothing to resolve
    std::string found;
    if (IsFile(resolved))
        found = resolved;
    else if (IsFile(resolved + ".exe"))
        found = resolved + ".exe";
    if (found.empty())
        return commandLine;
    const size_t restFrom = quoted && end < commandLine.size() ? end + 1 : end;
    return "\"" + found + "\"" + commandLine.substr(restFrom);
}

void ScriptHost::StopIfEnding() {
    if (engine_ && run_.IsTerminated())
        engine_->SetRun(false);
}

// The script's texts go to the desktop's wide calls with every character, and what comes back
// reaches the script as the engine keeps the system's texts (basic/systemtext.h).
int32_t ScriptHost::MsgBox(const std::string& prompt, int32_t buttons, const std::string& title) {
    const unsigned type = (static_cast<unsigned>(buttons) & MsgBoxTypeBits) | mbSetForeground;
    const int32_t answer = CurrentDesktop().ShowUnicodeMessageBox(
        0, basic::ToSystemUtf8(prompt), basic::ToSystemUtf8(title.empty() ? caption_ : title), type);
    StopIfEnding();
    return answer;
}

std::string ScriptHost::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
    const std::optional<std::string> typed = CurrentDesktop().UnicodeInputBox(
        basic::ToSystemUtf8(title.empty() ? caption_ : title), basic::ToSystemUtf8(prompt),
        basic::ToSystemUtf8(defaultText));
    StopIfEnding();
    return typed ? basic::FromSystemUtf8(*typed) : std::string();
}

double ScriptHost::Shell(const std::string& command, int32_t windowStyle) {
    Desktop& d = CurrentDesktop();
    // The run's folder (empty: the service's own), a text of the code page.
    const std::string folder = basic::FromSystemAnsi(run_.CurrentDir());
    const uint32_t id =
        d.StartProgram(basic::ToSystemUtf8(ProgramInFolder(command, folder)), basic::ToSystemUtf8(folder), windowStyle);
    if (id == 0)
        throw basic::BasicError(basic::ErrFileNotFound, "File not found: '" + command + "' (" +
                                                            basic::FromSystemAnsi(run_.ErrorText(d.LastError())) +
                                                            ")");
    return static_cast<double>(id);
}

void ScriptHost::SendKeys(const std::string& keys, bool) {
    // The language's own keystroke syntax; the SEND step keeps its own.
    const ScriptKeysParse parsed = ParseScriptKeys(basic::ToSystemUtf8(keys));
    if (!parsed.Error.empty())
        throw basic::BasicError(basic::ErrInvalidCall, "Invalid procedure call or argument: SendKeys \"" + keys +
                                                           "\": " + parsed.Error);
    TypeScriptKeys(CurrentDesktop(), parsed.Keys, static_cast<uint32_t>(std::max(run_.SendkeysSpeed, 0)), &run_);
}

bool ScriptHost::AppActivate(const std::string& title, bool) {
    Desktop& d = CurrentDesktop();
    const std::vector<Desktop::TitledWindow> windows = d.VisibleUnicodeWindows();
    std::vector<std::string> titles;
    for (const Desktop::TitledWindow& w : windows)
        titles.push_back(basic::FromSystemUtf8(w.Title));
    const std::string picked = PickWindowTitle(titles, title);
    if (picked.empty())
        return false;
    const size_t at = static_cast<size_t>(std::find(titles.begin(), titles.end(), picked) - titles.begin());
    return d.BringToFront(windows[at].Window, false);
}

bool ScriptHost::AppActivateTask(uint32_t taskId, bool) {
    Desktop& d = CurrentDesktop();
    // A program that Shell has just started gets a few seconds to end its start-up and show its
    // window (the run's end stops the wait).
    for (uint32_t waited = 0;; waited += AppActivateSliceMs) {
        const Desktop::ProgramState state = d.WaitForProgramIdle(taskId, AppActivateSliceMs);
        if (state == Desktop::ProgramState::Gone)
            return false;
        if (state == Desktop::ProgramState::Idle)
            if (const WindowRef window = d.MainWindowOfProcess(taskId))
                return d.BringToFront(window, false);
        if (waited >= AppActivateWaitMs || !run_.Sleep(state == Desktop::ProgramState::Idle ? AppActivateSliceMs : 1))
            return false;
    }
}

std::string ScriptHost::CurrentFolder() {
    return run_.CurrentDir().empty() ? basic::BasicHost::CurrentFolder() : basic::FromSystemAnsi(run_.CurrentDir());
}

void ScriptHost::Print(const std::string& text) {
    // The event log is 8-bit text of the code page.
    run_.LogMessage("Debug.Print: " + basic::ToSystemAnsi(text), 0);
}

} // namespace zv
