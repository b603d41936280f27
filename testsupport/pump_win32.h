#pragma once
// Waiting in tests: pumping this thread's messages, polling a condition, finding a window, running a program, the program's folder.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace zv::testing {

// Pumps this thread's messages for the given time.
void PumpMessages(std::chrono::milliseconds duration);
// Pumps this thread's messages until check() holds; false on time-out.
bool PumpUntil(const std::function<bool()>& check, std::chrono::milliseconds timeout);
// Pumps this thread's messages until the object is signalled; false on time-out.
bool PumpUntilSignalled(HANDLE object, std::chrono::milliseconds timeout);
// Waits until check() holds, polling without pumping; false on time-out.
bool WaitUntilTrue(const std::function<bool()>& check, std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
// A top-level window of that class and caption, waited for; null when none appeared.
HWND WaitForWindow(const std::string& className, const std::string& caption,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
// Runs a program to its end (at most limit) while this thread keeps serving its windows; its exit
// code, 0xFFFFFFFF when it could not start or did not end.
DWORD RunPumping(std::string commandLine, std::chrono::milliseconds limit = std::chrono::milliseconds(60000));
// The folder of the running program, with a trailing backslash.
std::string ProgramFolder();
// A program of the system folder (regsvr32.exe, cscript.exe), by its full path.
std::string SystemProgram(const char* name);
// regsvr32 /s (with /u to unregister) on the library, run to its end while this thread keeps
// serving its windows; regsvr32's exit code.
DWORD RegisterServer(const std::string& library, bool unregister = false);
// cscript //nologo on the script file, likewise; cscript's exit code.
DWORD RunCscript(const std::string& script);

} // namespace zv::testing
