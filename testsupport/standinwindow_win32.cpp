#include "testsupport/standinwindow_win32.h"

#include "testsupport/pump_win32.h"

namespace zv::testing {

namespace {

constexpr const char* PlainClass = "ZvTestPlainWindow";

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

PlainWindow::PlainWindow(const std::string& title, bool visible) {
    // The function-local static registers the class once per process; a failed registration is
    // ignored, so creation fails and hwnd_ stays empty.
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = PlainClass;
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    hwnd_.reset(CreateWindowExA(0, PlainClass, title.c_str(), WS_OVERLAPPEDWINDOW, 40, 40, 300, 120, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr));
    if (visible)
        Show();
}

UniqueWindow StandInWindow(const char* className, const char* caption, WNDPROC proc) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc); // fails harmlessly when an earlier stand-in registered it
    return UniqueWindow(
        CreateWindowA(className, caption, 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
}

void PlainWindow::Show() {
    ShowWindow(hwnd_.get(), SW_SHOW);
    SetForegroundWindow(hwnd_.get());
    // Pumping for 50 ms lets the show and activation messages be handled before the caller goes
    // on.
    PumpMessages(std::chrono::milliseconds(50));
}

} // namespace zv::testing
