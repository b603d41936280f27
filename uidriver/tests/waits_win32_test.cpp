// The driver's waits for a window of another thread: for what was posted to it, and for its
// drawing.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "base/handles_win32.h"
#include "uidriver/driver_win32.h"

namespace ui = zv::uidriver;

namespace {

std::atomic<int> handled{0}, paints{0};

LRESULT CALLBACK CountingProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
        ++handled;
        return 0;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        // The child draws slowly: its region is taken a good while before its drawing is done.
        if (GetParent(window))
            Sleep(200);
        EndPaint(window, &ps);
        ++paints;
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// A window with a child on a thread of its own, which takes no message from its queue until the
// driver's marker is in it (it serves sent messages meanwhile): a wait that returned before the
// marker was taken would find nothing handled.
class WindowThread {
public:
    WindowThread() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = CountingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ZvDriverWaitsTest";
        RegisterClassA(&wc);
        thread_ = std::thread([this] {
            window_ = CreateWindowExA(0, "ZvDriverWaitsTest", "waits", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                      100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
            child_ = CreateWindowExA(0, "ZvDriverWaitsTest", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, window_, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
            created_ = true;
            const UINT marker = RegisterWindowMessageA("ZentrovaUiDriverMarker");
            MSG msg;
            while (!PeekMessageA(&msg, nullptr, marker, marker, PM_NOREMOVE) &&
                   !PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
            while (GetMessageA(&msg, nullptr, 0, 0) > 0)
                DispatchMessageA(&msg);
            DestroyWindow(window_);
        });
        while (!created_)
            Sleep(1);
    }
    ~WindowThread() {
        PostThreadMessageA(GetWindowThreadProcessId(window_, nullptr), WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND Window() const { return window_; }
    HWND Child() const { return child_; }

private:
    std::thread thread_;
    HWND window_ = nullptr, child_ = nullptr;
    std::atomic<bool> created_{false};
};

TEST(DriverWaits, WaitUntilHandledReturnsOnceWhatWasPostedBeforeIsHandled) {
    handled = 0;
    WindowThread w;
    for (int i = 0; i < 3; ++i)
        PostMessageA(w.Window(), WM_APP, 0, 0);
    ASSERT_TRUE(ui::WaitUntilHandled(w.Window()));
    EXPECT_EQ(handled, 3);
}

// A paint the window's thread began on its own, its region taken while it still draws, is done
// too when the wait returns.
TEST(DriverWaits, WaitUntilDrawnLeavesNothingToPaint) {
    WindowThread w;
    ASSERT_TRUE(ui::WaitUntilHandled(w.Window())); // its loop runs
    ASSERT_TRUE(ui::WaitUntilDrawn(w.Window()));
    paints = 0;
    InvalidateRect(w.Window(), nullptr, TRUE);
    InvalidateRect(w.Child(), nullptr, TRUE);
    ASSERT_TRUE(ui::WaitUntilDrawn(w.Window()));
    EXPECT_FALSE(GetUpdateRect(w.Window(), nullptr, FALSE));
    EXPECT_FALSE(GetUpdateRect(w.Child(), nullptr, FALSE));
    EXPECT_GE(paints.load(), 2);
}

} // namespace
