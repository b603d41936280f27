#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "service/servicethread_win32.h"

using namespace zv;

namespace {

// A window whose answers run the test's handlers: to a sent WM_USER + 7, to a posted WM_USER + 8.
std::function<void()> g_onSent;
std::function<void()> g_onPosted;

LRESULT CALLBACK Answer(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER + 7 && g_onSent) {
        g_onSent();
        return 1;
    }
    if (msg == WM_USER + 8 && g_onPosted) {
        g_onPosted();
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

HWND MakeAnswerWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Answer;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ZvServiceThreadTest";
    RegisterClassA(&wc);
    return CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

} // namespace

TEST(ServiceThread, PostedJobsRunInOrderOnTheThreadAndItsWindowsGetTheirMessages) {
    TServiceThread thread;
    std::vector<int> order;
    DWORD ranOn = 0;
    HWND window = nullptr;
    for (int i = 0; i < 5; ++i)
        thread.Post([&order, i] { order.push_back(i); });
    // A window made by a job belongs to the thread; the thread's loop delivers what is posted to it.
    ASSERT_TRUE(thread.Call([&] {
        ranOn = GetCurrentThreadId();
        window = MakeAnswerWindow();
        return window != nullptr;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_NE(ranOn, GetCurrentThreadId());
    std::atomic<DWORD> answeredOn{0};
    g_onPosted = [&] { answeredOn = GetCurrentThreadId(); };
    PostMessageA(window, WM_USER + 8, 0, 0);
    for (int i = 0; i < 200 && !answeredOn; ++i)
        Sleep(10);
    EXPECT_EQ(answeredOn, ranOn);
    EXPECT_TRUE(thread.Call([&] { return DestroyWindow(window) != FALSE; }));
    g_onPosted = nullptr;
}

TEST(ServiceThread, CallsFromElsewhereOrFromInsideACallRunAtOnceOnTheCaller) {
    TServiceThread thread;
    HWND window = MakeAnswerWindow();
    ASSERT_NE(window, nullptr);

    // A message answered while the caller waits (an input hook during a write) calls again.
    DWORD inner = 0, outer = 0;
    g_onSent = [&] {
        (void)thread.Call([&] {
            inner = GetCurrentThreadId();
            return true;
        });
    };
    EXPECT_TRUE(thread.Call([&] {
        outer = GetCurrentThreadId();
        DWORD_PTR answer = 0;
        return SendMessageTimeoutA(window, WM_USER + 7, 0, 0, SMTO_BLOCK, 5000, &answer) != 0 && answer == 1;
    }));
    g_onSent = nullptr;
    DestroyWindow(window);
    EXPECT_NE(outer, GetCurrentThreadId());
    EXPECT_EQ(inner, GetCurrentThreadId());

    DWORD caller = 0, ran = 0;
    std::thread other([&] {
        caller = GetCurrentThreadId();
        (void)thread.Call([&] {
            ran = GetCurrentThreadId();
            return true;
        });
    });
    other.join();
    EXPECT_EQ(ran, caller);

    // Exceptions of a job end it as a failure; the thread goes on.
    EXPECT_FALSE(thread.Call([]() -> bool { throw std::runtime_error("disk gone"); }));
    thread.Post([] { throw std::runtime_error("lost"); });
    EXPECT_TRUE(thread.Call([] { return true; }));
}
