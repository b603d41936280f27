#include "testsupport/recorderclient_win32.h"

#include <thread>

#include "base/fileio.h"
#include "base/textconv.h"

namespace zv::testing {

TestRecorder::TestRecorder(const std::string& logPath, const std::string& caption, bool keepOpen)
    : logPath_(logPath), caption_(caption) {
    // The old log is removed first, so a READY left by an earlier run cannot satisfy the wait
    // below.
    DeleteFileA(logPath.c_str());
    std::string command = "\"" + ProgramFolder() + "zvrecorder.exe\" \"" + logPath + "\" \"" + caption + "\"";
    if (keepOpen)
        command += " -keepopen";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return;
    process_.reset(pi.hProcess);
    const UniqueHandle thread(pi.hThread);
    WaitForInputIdle(pi.hProcess, 10000);
    // If READY never appears, window_ stays null and Started() reports false, but process_ is
    // kept, so the destructor still ends the process.
    if (!WaitFor("READY", std::chrono::milliseconds(15000)))
        return;
    // Up to 500 tries 10 ms apart, about five seconds.
    for (int i = 0; i < 500 && !window_; ++i) {
        window_ = FindWindowA("ZVTestRecorder", caption.c_str());
        if (!window_)
            Sleep(10);
    }
}

TestRecorder::~TestRecorder() {
    if (!process_)
        return;
    if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        if (window_ && IsWindow(window_))
            PostMessageA(window_, WM_DESTROY, 0, 0);
        if (WaitForSingleObject(process_.get(), 3000) == WAIT_TIMEOUT)
            TerminateProcess(process_.get(), 1);
    }
}

bool TestRecorder::Activate() {
    if (!window_)
        return false;
    // SetForegroundWindow can be refused, so it is retried up to 100 times at 20 ms, about two
    // seconds; Settle lets queued messages be handled before success is reported.
    for (int i = 0; i < 100; ++i) {
        if (!IsWindowVisible(window_))
            ShowWindow(window_, SW_SHOWNORMAL);
        SetForegroundWindow(window_);
        if (GetForegroundWindow() == window_) {
            Settle();
            return true;
        }
        Sleep(20);
    }
    return false;
}

std::vector<std::string> TestRecorder::Lines() const {
    const std::optional<std::string> text = ReadFileBytes(logPath_);
    if (!text)
        return {};
    TStrings lines = SplitLines(*text);
    // Trailing empty lines, such as the one after a final line break, are dropped so that the
    // count matches the recorded lines.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::vector<std::string> TestRecorder::TakeNew() {
    std::vector<std::string> all = Lines();
    std::vector<std::string> fresh;
    for (size_t i = taken_; i < all.size(); ++i)
        fresh.push_back(all[i]);
    // taken_ becomes the full count, so a line returned here is never returned again, and
    // WaitForNew searches only after it.
    taken_ = all.size();
    return fresh;
}

namespace {
bool WaitForLine(const TestRecorder& recorder, const std::string& line, size_t from, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        const std::vector<std::string> lines = recorder.Lines();
        // Each round rereads the file; a from beyond the end simply finds nothing.
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i] == line)
                return true;
        Sleep(20);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}
} // namespace

bool TestRecorder::WaitFor(const std::string& line, std::chrono::milliseconds timeout) const {
    return WaitForLine(*this, line, 0, timeout);
}

bool TestRecorder::WaitForNew(const std::string& line, std::chrono::milliseconds timeout) const {
    return WaitForLine(*this, line, taken_, timeout);
}

void TestRecorder::Settle() const {
    // A sent message returns only after the recorder has handled what was queued before it.
    DWORD_PTR result = 0;
    // Each round waits up to 2 seconds for the reply and then pauses 30 ms; the result of the call
    // is not checked.
    for (int i = 0; i < 3; ++i) {
        SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result);
        Sleep(30);
    }
}

} // namespace zv::testing
