#pragma once
// Waiting in tests: pumping this thread's messages, polling a condition, finding a window, the program's folder.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace zv::testing {

// Pumps this thread's messages for the given time.
void PumpMessages(std::chrono::milliseconds duration);
// Pumps this thread's messages until check() holds; false on time-out.
bool PumpUntil(const std::function<bool()>& check, std::chrono::milliseconds timeout);
// Waits until check() holds, polling without pumping; false on time-out.
bool WaitUntilTrue(const std::function<bool()>& check, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
// A top-level window of that class and caption, waited for; null when none appeared.
HWND WaitForWindow(const std::string& className, const std::string& caption,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
// The folder of the running program, with a trailing backslash.
std::string ProgramFolder();

} // namespace zv::testing
