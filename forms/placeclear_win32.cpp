/*
 * Moves a newly shown top-level window of another program out of the notification area's way.
 * Watch records which windows of a class are shown now and starts a timer; on each tick Look lists
 * them again, and the first one not in that record is placed with PlaceClearOf against the tray
 * window's rect and the whole primary screen. The timer stops then, or once the deadline passes.
 */
#include "forms/placeclear_win32.h"

#include <algorithm>

#include "forms/placeclear.h"

namespace zv::forms {
namespace {

struct ClassWindows {
    const char* Class;
    std::vector<HWND> Found;
};

BOOL CALLBACK AddShownOfClass(HWND window, LPARAM param) {
    auto* find = reinterpret_cast<ClassWindows*>(param);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (IsWindowVisible(window) && lstrcmpiA(name, find->Class) == 0)
        find->Found.push_back(window);
    return TRUE;
}

std::vector<HWND> ShownOfClass(const char* windowClass) {
    ClassWindows find{windowClass, {}};
    EnumWindows(AddShownOfClass, reinterpret_cast<LPARAM>(&find));
    return find.Found;
}

// The notification area: the task bar where there is one, else Wine's own tray window.
HWND TrayWindow() {
    if (HWND bar = FindWindowA("Shell_TrayWnd", nullptr); bar && IsWindowVisible(bar))
        return bar;
    HWND wine = FindWindowA(nullptr, "Wine System Tray");
    return wine && IsWindowVisible(wine) ? wine : nullptr;
}

ScreenBox BoxOf(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

} // namespace

void TClearOfTray::Watch(const char* windowClass, DWORD timeoutMs) {
    class_ = windowClass;
    before_ = ShownOfClass(windowClass);
    until_ = GetTickCount() + timeoutMs;
    timer_.SetEnabled(true);
}

void TClearOfTray::Look() {
    // The signed difference keeps the deadline test right across a GetTickCount wrap: until_ 0x10
    // with now 0xFFFFFFF0 gives -32, still waiting.
    if (static_cast<LONG>(GetTickCount() - until_) >= 0) {
        timer_.SetEnabled(false);
        return;
    }
    for (HWND window : ShownOfClass(class_)) {
        if (std::find(before_.begin(), before_.end(), window) != before_.end())
            continue;
        // The timer stops before any check, so a new window gets one try even when no tray is
        // found or a rect cannot be read.
        timer_.SetEnabled(false);
        HWND tray = TrayWindow();
        RECT own{}, kept{};
        if (!tray || !GetWindowRect(window, &own) || !GetWindowRect(tray, &kept))
            return;
        const ScreenBox screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        const ScreenBox placed = PlaceClearOf(BoxOf(own), BoxOf(kept), screen);
        // Only a window whose box changed is moved; SWP_ASYNCWINDOWPOS posts the move instead of
        // waiting on the other program's thread.
        if (!(placed == BoxOf(own)))
            SetWindowPos(window, nullptr, placed.Left, placed.Top, placed.Width(), placed.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
        return;
    }
}

} // namespace zv::forms
