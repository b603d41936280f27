#pragma once
// Driving forms: a script on a worker thread while the main thread runs a modal loop, a time limit, screenshot paths.
#include <windows.h>

#include <functional>
#include <string>

#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "forms/form_win32.h"

namespace zv::forms::testing {

// Runs the script on its own thread at once; the destructor waits for it while the main
// thread keeps serving messages. Message boxes the script left open are then dismissed so
// that a failed script cannot hang the test program.
class DriverThread {
public:
    explicit DriverThread(std::function<void()> script) : script_(std::move(script)) {
        thread_.reset(CreateThread(nullptr, 0, Run, this, 0, nullptr));
    }
    ~DriverThread() { Join(); }
    DriverThread(const DriverThread&) = delete;
    DriverThread& operator=(const DriverThread&) = delete;

    // Answers whether the script ended in time.
    bool Join(DWORD timeoutMs = 30000) {
        if (!thread_)
            return true;
        const bool ended = Application().WaitFor({thread_.get()}, timeoutMs, true) == WAIT_OBJECT_0;
        thread_.reset();
        return ended;
    }

private:
    static BOOL CALLBACK DismissBox(HWND hwnd, LPARAM) {
        char cls[16] = {};
        GetClassNameA(hwnd, cls, sizeof(cls));
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) && lstrcmpA(cls, "#32770") == 0) {
            for (WPARAM id : {IDCANCEL, IDNO, IDOK})
                PostMessageA(hwnd, WM_COMMAND, id, 0);
        }
        return TRUE;
    }
    static DWORD WINAPI Run(LPVOID param) {
        auto* self = static_cast<DriverThread*>(param);
        self->script_();
        EnumWindows(DismissBox, 0);
        return 0;
    }
    std::function<void()> script_;
    UniqueHandle thread_;
};

// Shows the form modally, giving up with mrAbort after limitMs so a failed script cannot
// leave the test waiting.
inline int ShowModalAtMost(TForm& form, UINT limitMs = 20000) {
    TTimer limit(limitMs, [&form] { form.SetModalResult(mrAbort); });
    limit.SetEnabled(true);
    return form.ShowModal();
}

inline std::string ScreenshotPath(const std::string& name) {
    CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
    return std::string(ZV_SCREENSHOT_DIR) + "\\" + name;
}

} // namespace zv::forms::testing
