/*
 * Runs the small indicator window shown while input is recorded, along with two helpers.
 * AppWindowsMinimizer minimizes the calling thread's visible, not yet minimized windows and later
 * restores those same handles. The hot-key functions register and remove the stop key on the
 * application's window. When first shown, the indicator installs itself as the application's
 * message hook and keeps the hook it replaced. The hot key and any close both end in Reset, which
 * runs the stop callback, hands the previous hook back, unregisters the hot key and restores the
 * minimized windows.
 */
#include "stepeditor/recordmouse_win32.h"

#include <utility>

#include "forms/formstyle_win32.h"

namespace zv {

namespace {
forms::TFormStyle RecordMouseStyle() {
    forms::TFormStyle s = FixedFormStyle("TfrmRecordMouse", "Recording", TfrmRecordMouse::ClientWidth,
                                         TfrmRecordMouse::ClientHeight, forms::TBorderStyle::ToolWindow);
    // Kept above all other windows, so the stop hint stays in view while other programs are used
    // for the recording.
    s.alwaysOnTop = true;
    return s;
}

// Enumeration callback that keeps only windows that are visible and not already minimized, so
// Restore later touches only windows that Minimize changed. Returning TRUE lets the enumeration go
// on to the next window.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
    if (IsWindowVisible(hwnd) && !IsIconic(hwnd))
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}
} // namespace

void AppWindowsMinimizer::Minimize() {
    std::vector<HWND> found;
    // The windows are gathered first and minimized afterwards, so the enumeration runs over the
    // thread's windows as they were before any of them changed.
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&found));
    for (HWND hwnd : found) {
        ShowWindow(hwnd, SW_MINIMIZE);
        // The handles are appended rather than replaced, so two Minimize calls without a Restore
        // between them are both undone by the next Restore.
        windows_.push_back(hwnd);
    }
}

void AppWindowsMinimizer::Restore() {
    std::vector<HWND> windows;
    // Swapping empties windows_ before any window is touched, so Active() turns false and a second
    // Restore (the destructor calls one too) finds nothing to do.
    windows.swap(windows_);
    // The windows come back in the reverse order of minimizing. A handle that was destroyed
    // meanwhile, or that the user already restored, is skipped.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (IsWindow(*it) && IsIconic(*it))
            ShowWindow(*it, SW_RESTORE);
}

// The registration goes on the application's window rather than this form, so WM_HOTKEY arrives
// through the application's message loop, where HandleHotKey sees it as the message hook. The
// result is false when the system refuses the registration.
bool RegisterRecordingHotKey() {
    return RegisterHotKey(forms::Application().Handle(), TfrmRecordMouse::HotKeyId, TfrmRecordMouse::HotKeyModifiers,
                          TfrmRecordMouse::HotKeyKey) != FALSE;
}

void UnregisterRecordingHotKey() {
    UnregisterHotKey(forms::Application().Handle(), TfrmRecordMouse::HotKeyId);
}

TfrmRecordMouse::TfrmRecordMouse(HWND owner, std::function<void()> onStopped, AppWindowsMinimizer* minimizer)
    : forms::TForm(owner, RecordMouseStyle()),
      lblStop(Add<forms::TLabel>("lblStop", forms::TPlace{4, 6, ClientWidth - 8, ClientHeight - 10},
                                 "Press Control-Alt-F12 to stop recording.", true)),
      onStopped_(std::move(onStopped)), minimizer_(minimizer) {
    // The label fills the client area (4 px margins) and is transparent, so the info-colour
    // background painted in WndProc shows around the centred text.
    lblStop.SetAlignment(SS_CENTER);
    lblStop.SetTransparent(true);
    OnShow = [this] { FormShow(); };
    OnClose = [this](forms::TCloseAction&) { FormClose(); };
}

TfrmRecordMouse::~TfrmRecordMouse() {
    // A form destroyed while still hooked puts the replaced hook back, so the application is not
    // left calling into a destroyed form.
    if (hooked_)
        forms::Application().SetMessageHook(std::move(previousHook_));
}

void TfrmRecordMouse::FormShow() {
    const RECT r = WindowBounds();
    // The window is moved near the bottom-right corner at its current size. For example, on a
    // 1920×1080 screen its top-left lands at (1745, 990).
    SetWindowBounds(GetSystemMetrics(SM_CXSCREEN) - 175, GetSystemMetrics(SM_CYSCREEN) - 90, r.right - r.left,
                    r.bottom - r.top);
    // Showing the form again does not hook again, which would replace previousHook_ with this
    // form's own hook and lose the original.
    if (!hooked_) {
        previousHook_ = forms::Application().SetMessageHook([this](MSG& msg) { return HandleHotKey(msg); });
        hooked_ = true;
    }
}

void TfrmRecordMouse::Reset() {
    // The stop callback runs first, so the page's buttons are reset even when no hook was
    // installed.
    if (onStopped_)
        onStopped_();
    if (hooked_) {
        hooked_ = false;
        forms::Application().SetMessageHook(std::move(previousHook_));
        // previousHook_ is emptied after the move, so it holds no leftover value once the hook has
        // been handed back.
        previousHook_ = {};
    }
    // The hot key is unregistered on every Reset, whether or not the form was hooked.
    UnregisterRecordingHotKey();
    if (minimizer_)
        minimizer_->Restore();
}

bool TfrmRecordMouse::HandleHotKey(MSG& msg) {
    // Every other message is answered false (not handled), so the rest of the message processing
    // goes on. Only WM_HOTKEY with the recording's identifier ends the recording.
    if (msg.message != WM_HOTKEY || msg.wParam != static_cast<WPARAM>(HotKeyId))
        return false;
    Reset();
    Close();
    return true;
}

void TfrmRecordMouse::FormClose() {
    Reset();
}

LRESULT TfrmRecordMouse::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The whole client area is filled with the system's info background colour. Returning 1 tells
    // the system the background is erased, so the default white erase does not follow.
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(Handle(), &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_INFOBK));
        return 1;
    }
    return forms::TForm::WndProc(msg, wParam, lParam);
}

} // namespace zv
