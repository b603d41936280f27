#pragma once
// What the window tests of the configuration manager share: where screenshots go, and driving
// windows from a second thread while this thread serves them.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "forms/application_win32.h"

namespace zvtest {

// The path of a screenshot in the build folder's screenshot directory (made when missing).
inline std::string ShotPath(const std::string& name) {
    std::filesystem::create_directories(ZV_SCREENSHOT_DIR);
    return std::string(ZV_SCREENSHOT_DIR) + "\\" + name + ".png";
}

// Runs the driver's work on its own thread and handles this thread's messages until it ends.
inline void Drive(const std::function<void()>& work) {
    std::atomic<bool> done = false;
    std::thread driver([&] {
        work();
        done = true;
    });
    while (!done) {
        zv::forms::Application().ProcessMessages();
        Sleep(10);
    }
    driver.join();
    zv::forms::Application().ProcessMessages();
}

} // namespace zvtest
