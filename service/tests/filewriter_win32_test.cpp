#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "base/handles_win32.h"
#include "service/filewriter_win32.h"
#include "taskmodel/messages.h"
#include "taskmodel/tasklist.h"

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

// A save written on the writer thread that fails brings the system's reason back with it: the
// error is read where the write ran, before the thread does anything else.
TEST(BackgroundFileWriter, AFailedSaveCarriesTheSystemsReasonFromTheWriterThread) {
    const std::string folder = std::string(ZV_TEST_WORK_DIR) + "\\writer-reasons";
    CreateDirectoryA(folder.c_str(), nullptr);
    struct Case {
        const char* What;
        std::string File;
        bool Hold; // another program holds the file open, sharing nothing
        const char* Reason;
    };
    const Case cases[] = {
        {"missing folder", folder + "\\gone\\TASKS.ZVD", false, "its folder does not exist"},
        {"held file", folder + "\\TASKS.ZVD", true, "another program holds it open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ZVTaskList list(c.File);
        list.AddTask()->Name = "one";
        if (c.Hold) {
            ASSERT_TRUE(list.SaveTaskFile());
        }
        list.RunWrite = MakeBackgroundFileWriter();
        UniqueHandle held;
        if (c.Hold) {
            held.reset(CreateFileA(c.File.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
            ASSERT_TRUE(held);
        }
        SetLastError(ERROR_SUCCESS);
        const Status saved = list.SaveTaskFile();
        EXPECT_EQ(saved.code(), tfWriteFailed);
        EXPECT_EQ(saved.message(), msg::CantWriteTaskFile);
        EXPECT_EQ(saved.logText(), "The task file " + c.File + " could not be written: " + c.Reason + ".");
    }
}
