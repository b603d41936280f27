// Entry of test programs that show windows: marks the program for Wine to draw its own
// windows (see PrepareWineWindows) and, when the mark is new, runs itself again so that
// the mark applies, passing on the exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/handles_win32.h"
#include "uidriver/driver_win32.h"
#include "uidriver/testprogress.h"

int main(int argc, char** argv) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe = path;
    exe = exe.substr(exe.find_last_of("\\/") + 1);
    if (zv::uidriver::PrepareWineWindows(exe)) {
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        std::string commandLine = GetCommandLineA();
        if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            const zv::UniqueHandle process(pi.hProcess), thread(pi.hThread);
            WaitForSingleObject(process.get(), INFINITE);
            DWORD code = 1;
            GetExitCodeProcess(process.get(), &code);
            return static_cast<int>(code);
        }
    }
    testing::InitGoogleTest(&argc, argv);
    zv::uidriver::PrintTestStartTimes();
    return RUN_ALL_TESTS();
}
