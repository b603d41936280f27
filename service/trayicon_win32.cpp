/*
 * Runs a notification-area icon through a hidden popup window and a TTrayComp. Shell_NotifyIconA
 * adds, changes and removes the icon, and the window's procedure hands each message to the tray
 * component through the application's Guard. The tray component calls back through the TrayShell
 * methods for the icon, the popup menu, minimizing, restoring, the animation timer and the
 * application icon. The window is built first, then the timer handler is set and the tray
 * component is made last. The destructor reverses this, so the component never outlives the window
 * or the timer.
 */
#include "service/trayicon_win32.h"

#include <shellapi.h>

#include <cstring>

#include "forms/application_win32.h"

namespace zv {

namespace {
// The class name that RegisterTrayClass registers and the constructor creates its window with.
constexpr const char* TrayWindowClass = "TTrayCompWindow";

void RegisterTrayClass() {
    // Set only when RegisterClassA succeeds, so a failed registration is tried again by the next
    // instance.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSA wc = {};
    // Messages sent while CreateWindowExA runs, before WindowProc is installed, get default
    // handling.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = TrayWindowClass;
    registered = RegisterClassA(&wc) != 0;
}
} // namespace

TTrayIconWindow::TTrayIconWindow() {
    RegisterTrayClass();
    // A hidden top-level window, so that it also hears the end-of-session messages.
    window_.reset(CreateWindowExA(WS_EX_TOOLWINDOW, TrayWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr));
    if (window_) {
        // The object pointer is stored before the procedure is swapped, so the first message
        // WindowProc sees can already find the object.
        SetWindowLongPtrA(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrA(window_.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TTrayIconWindow::WindowProc));
    }
    animation_.OnTimer = [this] {
        forms::Application().Guard([this] {
            if (tray_)
                tray_->OnAnimation();
        });
    };
    // Until this assignment, WindowProc finds tray_ null and passes messages to DefWindowProcA.
    tray_ = std::make_unique<TTrayComp>(*this);
}

TTrayIconWindow::~TTrayIconWindow() {
    // The component goes first, while the window and timer it uses still exist.
    tray_.reset();
    animation_.SetEnabled(false);
    // Clearing the pointer makes any later message fall back to DefWindowProcA instead of reaching
    // a destroyed object.
    if (window_)
        SetWindowLongPtrA(window_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK TTrayIconWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TTrayIconWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self || !self->tray_)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Stays 1 if the guarded call does not assign a result.
    LRESULT result = 1;
    forms::Application().Guard([&] { result = self->tray_->OnMessage(msg, wParam, lParam); });
    return result;
}

void TTrayIconWindow::SetPopupMenu(forms::TPopupMenu* menu) {
    menu_ = menu;
    if (tray_)
        tray_->HasPopupMenu = menu != nullptr;
}

void TTrayIconWindow::Notify(TrayNotify what, const TrayIconData& data) {
    if (!window_)
        return;
    NOTIFYICONDATAA nid = {};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE; // the 88-byte record
    nid.hWnd = window_.get();
    // The id comes from the object's address, so Add, Modify and Delete all name the same icon.
    nid.uID = static_cast<UINT>(reinterpret_cast<uintptr_t>(this));
    nid.uFlags = NIF_MESSAGE | NIF_ICON | (data.HasTip ? NIF_TIP : 0);
    nid.uCallbackMessage = TrayCallbackMessage;
    nid.hIcon = reinterpret_cast<HICON>(data.Icon);
    // The record is zeroed and at most size-1 bytes are copied, so the tip stays terminated and a
    // longer tip is cut.
    std::strncpy(nid.szTip, data.Tip.c_str(), sizeof nid.szTip - 1);
    switch (what) {
    case TrayNotify::Add:
        // Modify and Delete are skipped unless the add succeeded.
        added_ = Shell_NotifyIconA(NIM_ADD, &nid) != FALSE;
        break;
    case TrayNotify::Modify:
        if (added_)
            Shell_NotifyIconA(NIM_MODIFY, &nid);
        break;
    case TrayNotify::Delete:
        if (added_)
            Shell_NotifyIconA(NIM_DELETE, &nid);
        added_ = false;
        break;
    }
}

void TTrayIconWindow::ShowMenu() {
    if (!menu_)
        return;
    POINT at{};
    GetCursorPos(&at);
    // Popup makes the window the foreground window before it tracks the menu, so that the menu
    // closes when the user clicks elsewhere, and posts it a null message afterwards, as Windows
    // asks of a notification icon's menu.
    menu_->Popup(at.x, at.y, window_.get());
}

void TTrayIconWindow::MinimizeApplication(bool hideWindow) {
    HWND app = forms::Application().Handle();
    ShowWindow(app, SW_MINIMIZE);
    if (hideWindow)
        ShowWindow(app, SW_HIDE);
}

void TTrayIconWindow::RestoreApplication(bool showWindow) {
    HWND app = forms::Application().Handle();
    if (showWindow) {
        ShowWindow(app, SW_RESTORE);
        SetForegroundWindow(app);
    }
}

void TTrayIconWindow::SetAnimationTimer(unsigned intervalMs, bool enabled) {
    animation_.SetInterval(intervalMs);
    // An interval of 0 never enables the timer.
    animation_.SetEnabled(enabled && intervalMs > 0);
}

IconHandle TTrayIconWindow::ApplicationIcon() {
    // Created on first use and cached. A failed CopyImage leaves it null, so the next call tries
    // again.
    if (!appIcon_) {
        appIcon_.reset(static_cast<HICON>(
            CopyImage(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION)), IMAGE_ICON, 16, 16, 0)));
    }
    return reinterpret_cast<IconHandle>(appIcon_.get());
}

} // namespace zv
