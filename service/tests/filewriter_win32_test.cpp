#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "service/filewriter_win32.h"

using namespace zv;

TEST(BackgroundFileWriter, WritesOnItsOwnThreadAnsweringSentMessagesOnly) {
    const FileWriteRunner run = MakeBackgroundFileWriter();
    HWND window = CreateWindowA("STATIC", "abc", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_USER + 1, 0, 0);
    DWORD writer = 0;
    DWORD_PTR length = 0;
    const bool ok = run([&] {
        writer = GetCurrentThreadId();
        // Answered only when the waiting thread serves the messages sent to it.
        return SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, 5000, &length) != 0;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(length, 3u);
    EXPECT_NE(writer, 0u);
    EXPECT_NE(writer, GetCurrentThreadId());
    // The posted message waited for the loop.
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, window, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    DestroyWindow(window);

    EXPECT_FALSE(run([] { return false; }));
    EXPECT_FALSE(run([]() -> bool { throw std::runtime_error("disk gone"); }));

    // Another thread writes at once, on itself.
    DWORD caller = 0, ran = 0;
    std::thread other([&] {
        caller = GetCurrentThreadId();
        (void)run([&] {
            ran = GetCurrentThreadId();
            return true;
        });
    });
    other.join();
    EXPECT_EQ(ran, caller);
}
