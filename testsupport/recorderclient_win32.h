#pragma once
// Starts the test recorder window program (zvnt/tests/recorder_win32.cpp) and reads back what it recorded.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/handles_win32.h"
#include "testsupport/pump_win32.h"

namespace zv::testing {

class TestRecorder {
public:
    // Starts zvrecorder.exe from the folder of the running program, with its log in logPath;
    // waits until its window is up.
    TestRecorder(const std::string& logPath, const std::string& caption, bool keepOpen = false);
    ~TestRecorder();
    TestRecorder(const TestRecorder&) = delete;
    TestRecorder& operator=(const TestRecorder&) = delete;

    bool Started() const { return window_ != nullptr; }
    HWND Window() const { return window_; }
    HANDLE Process() const { return process_.get(); }
    const std::string& Caption() const { return caption_; }

    // Brings the window to the foreground and waits until it is there.
    bool Activate();
    // The recorded lines, "READY" first.
    std::vector<std::string> Lines() const;
    // Lines recorded since the last call of TakeNew.
    std::vector<std::string> TakeNew();
    // Waits until a line equal to the given one was recorded (or the time-out passes).
    bool WaitFor(const std::string& line, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    // The same among the lines not yet taken by TakeNew.
    bool WaitForNew(const std::string& line, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    // Waits until the recorder has taken everything queued for it so far.
    void Settle() const;

private:
    std::string logPath_;
    std::string caption_;
    UniqueHandle process_;
    HWND window_ = nullptr;
    size_t taken_ = 0;
};

} // namespace zv::testing
