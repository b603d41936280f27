#include "interpreter/scripthost.h"

#include <algorithm>
#include <vector>

#include "base/fileio.h"
#include "base/textconv.h"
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

bool StartsWith(const std::string& text, const std::string& head) {
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string PickWindowTitle(const std::vector<std::string>& titles, const std::string& title) {
    if (title.empty())
        return {};
    const std::string wanted = UpperCase(title);
    for (auto match : {+[](const std::string& t, const std::string& w) { return t == w; },
                       +[](const std::string& t, const std::string& w) { return StartsWith(t, w); },
                       +[](const std::string& t, const std::string& w) { return EndsWith(t, w); }})
        for (const std::string& candidate : titles)
            if (match(UpperCase(candidate), wanted))
                return candidate;
    return {};
}

std::string ProgramInFolder(const std::string& commandLine, const ZVTaskInterpreter& run) {
    if (run.CurrentDir().empty())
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
    const std::string resolved = run.ResolvePath(program);
    if (resolved == program)
        return commandLine; // an absolute name, or nothing to resolve
    std::string found;
    if (FileExists(resolved))
        found = resolved;
    else if (FileExists(resolved + ".exe"))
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

int32_t ScriptHost::MsgBox(const std::string& prompt, int32_t buttons, const std::string& title) {
    const unsigned type = (static_cast<unsigned>(buttons) & MsgBoxTypeBits) | mbSetForeground;
    const int32_t answer = CurrentDesktop().ShowMessageBox(0, prompt, title.empty() ? caption_ : title, type);
    StopIfEnding();
    return answer;
}

std::string ScriptHost::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
    std::string answer = CurrentDesktop().InputBox(title.empty() ? caption_ : title, prompt, defaultText).value_or("");
    StopIfEnding();
    return answer;
}

double ScriptHost::Shell(const std::string& command, int32_t windowStyle) {
    Desktop& d = CurrentDesktop();
    const std::string folder = run_.CurrentDir();
    const uint32_t id = d.StartProgram(ProgramInFolder(command, run_), folder, windowStyle);
    if (id == 0)
        throw basic::BasicError(basic::ErrFileNotFound, "File not found: '" + command + "' (" +
                                                            run_.ErrorText(d.LastError()) + ")");
    return static_cast<double>(id);
}

void ScriptHost::SendKeys(const std::string& keys, bool) {
    // The language's own keystroke syntax; the SEND step keeps its own.
    const ScriptKeysParse parsed = ParseScriptKeys(keys);
    if (!parsed.Error.empty())
        throw basic::BasicError(basic::ErrInvalidCall, "Invalid procedure call or argument: SendKeys \"" + keys +
                                                           "\": " + parsed.Error);
    TypeScriptKeys(CurrentDesktop(), parsed.Keys, static_cast<uint32_t>(std::max(run_.SendkeysSpeed, 0)), &run_);
}

bool ScriptHost::AppActivate(const std::string& title, bool) {
    Desktop& d = CurrentDesktop();
    const std::string picked = PickWindowTitle(d.WindowTitles(TitleScope::Visible), title);
    if (picked.empty())
        return false;
    const WindowRef window = d.FindWindowByTitle(picked);
    return window && d.BringToFront(window, false);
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
    return run_.CurrentDir().empty() ? basic::BasicHost::CurrentFolder() : run_.CurrentDir();
}

} // namespace zv
