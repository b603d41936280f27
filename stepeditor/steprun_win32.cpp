/*
 * Delivers a test run's macro to the task service over DDE, and starts the service program by its
 * full path when no server answers. SendTestRun tries once; only a NoServer result leads to the
 * start and to further tries every 100 ms.
 */
#include "stepeditor/steprun_win32.h"

#include <windows.h>

#include <vector>

#include "base/ddeclient_win32.h"
#include "base/handles_win32.h"

namespace zv {

bool StartServiceProgram(const std::string& fullPath) {
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION pi{};
    std::vector<char> commandLine;
    const std::string quoted = "\"" + fullPath + "\"";
    // CreateProcessA may write to its command line, so it gets a buffer of its own; the quoted
    // path becomes the program's first argument.
    commandLine.assign(quoted.begin(), quoted.end());
    commandLine.push_back('\0');
    // The application name is given, so the program is never looked up along the search path.
    if (!CreateProcessA(fullPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // The handles are closed at once because the process is never waited for.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool SendTestRun(const std::string& macro, const TestRunTarget& target) {
    if (macro.empty())
        return false;
    auto send = [&] {
        return DdeExecuteUntil(target.Service, target.Topic, macro, target.TimeoutMs, [] { return false; });
    };
    DdeExecuteResult result = send();
    if (result.Result != DdeExecuteResult::NoServer)
        return result.Result == DdeExecuteResult::Accepted;
    const std::string program = target.ProgramFolder + "Zentrova.exe";
    const bool started = target.StartProgram ? target.StartProgram(program) : StartServiceProgram(program);
    if (!started)
        return false;
    const DWORD begin = GetTickCount();
    for (;;) {
        result = send();
        // The unsigned tick difference stays correct across the counter's wraparound. Each try is
        // given TimeoutMs of its own, so the whole wait can go past StartWaitMs.
        if (result.Result != DdeExecuteResult::NoServer || GetTickCount() - begin >= target.StartWaitMs)
            break;
        Sleep(100);
    }
    return result.Result == DdeExecuteResult::Accepted;
}

} // namespace zv
