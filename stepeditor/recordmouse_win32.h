#pragma once
// TfrmRecordMouse: the small "Recording" window shown in the bottom right corner of the screen
// while mouse and keyboard input is recorded. While it is shown it is the application's message
// hook, so that the hot key Ctrl+Alt+F12 (identifier 9999, registered on the application's
// window) ends the recording from any window; closing it in any way hands the hook back,
// unregisters the hot key and restores the windows that were minimized for the recording.
#include <windows.h>

#include <functional>
#include <vector>

#include "forms/application_win32.h"
#include "forms/form_win32.h"
#include "forms/label_win32.h"

namespace zv {

// Minimizes the program's visible top-level windows and restores exactly those again.
class AppWindowsMinimizer {
public:
    AppWindowsMinimizer() = default;
    AppWindowsMinimizer(const AppWindowsMinimizer&) = delete;
    AppWindowsMinimizer& operator=(const AppWindowsMinimizer&) = delete;
    ~AppWindowsMinimizer() { Restore(); }
    void Minimize();
    void Restore();
    bool Active() const { return !windows_.empty(); }

private:
    std::vector<HWND> windows_;
};

class TfrmRecordMouse : public forms::TForm {
public:
    static constexpr int HotKeyId = 9999;
    static constexpr UINT HotKeyModifiers = MOD_CONTROL | MOD_ALT;
    static constexpr UINT HotKeyKey = VK_F12;
    static constexpr int ClientWidth = 147;
    static constexpr int ClientHeight = 43;

    // owner: the parameter dialog. onStopped resets the page's buttons; minimizer restores the
    // windows (may be null).
    TfrmRecordMouse(HWND owner, std::function<void()> onStopped, AppWindowsMinimizer* minimizer);
    ~TfrmRecordMouse() override;

    forms::TLabel& lblStop;

    void FormShow();
    void FormClose();
    // The application's message hook while shown: ends the recording on the hot key.
    bool HandleHotKey(MSG& msg);
    bool HookInstalled() const { return hooked_; }

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void Reset();
    std::function<void()> onStopped_;
    AppWindowsMinimizer* minimizer_;
    forms::MessageHook previousHook_;
    bool hooked_ = false;
};

// The registration of the hot key on the application's window.
bool RegisterRecordingHotKey();
void UnregisterRecordingHotKey();

} // namespace zv
