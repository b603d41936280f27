/*
 * Helps tests wait, with polling loops that either sleep or keep serving this thread's message
 * queue, and with process launchers built on them. RunPumping, RegisterServer and RunCscript start
 * a child and keep dispatching messages while it runs, so windows owned by the test thread keep
 * answering the child. WaitUntilTrue and WaitForWindow only sleep between checks.
 */
#include "testsupport/pump_win32.h"

#include "base/handles_win32.h"

namespace zv::testing {

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    // With no backslash in the path, find_last_of gives npos and npos + 1 wraps to 0, so the
    // result is empty.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string SystemProgram(const char* name) {
    char dir[MAX_PATH] = {};
    GetSystemDirectoryA(dir, MAX_PATH);
    return std::string(dir) + "\\" + name;
}

DWORD RegisterServer(const std::string& library, bool unregister) {
    // The program path and the library are each quoted so that blanks stay inside one argument;
    // /u, when given, goes before /s.
    return RunPumping("\"" + SystemProgram("regsvr32.exe") + "\" " + (unregister ? "/u " : "") + "/s \"" + library + "\"");
}

DWORD RunCscript(const std::string& script) {
    return RunPumping("\"" + SystemProgram("cscript.exe") + "\" //nologo \"" + script + "\"");
}

bool WaitUntilTrue(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (check())
            return true;
        // check() runs before the clock is read, so it runs at least once even with a zero
        // timeout.
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Sleep(20);
    }
}

HWND WaitForWindow(const std::string& className, const std::string& caption, std::chrono::milliseconds timeout) {
    HWND found = nullptr;
    // found keeps the last FindWindowA result, which is null when the time ran out.
    WaitUntilTrue([&] { return (found = FindWindowA(className.c_str(), caption.c_str())) != nullptr; }, timeout);
    return found;
}

bool PumpUntil(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before each round of about 20 ms of pumping, so a condition that
    // already holds returns at once without pumping.
    while (!check()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpMessages(std::chrono::milliseconds(20));
    }
    return true;
}

bool PumpUntilSignalled(HANDLE object, std::chrono::milliseconds timeout) {
    return PumpUntil([&] { return WaitForSingleObject(object, 0) == WAIT_OBJECT_0; }, timeout);
}

void PumpMessages(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Waits up to 10 ms for new input instead of spinning; the do-while serves the queue at
        // least once even for a zero duration.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < end);
}

DWORD RunPumping(std::string commandLine, std::chrono::milliseconds limit) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into the command-line buffer, so it gets the string's own writable
    // data; this is why commandLine is taken by value.
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return 0xFFFFFFFF;
    const UniqueHandle process(pi.hProcess), thread(pi.hThread);
    PumpUntilSignalled(process.get(), limit);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.get(), &code);
    // A child still running after limit reports STILL_ACTIVE, which is turned into the same
    // 0xFFFFFFFF as a failed start; the child is left running.
    return code == STILL_ACTIVE ? 0xFFFFFFFF : code;
}

} // namespace zv::testing
