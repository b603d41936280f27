/*
 * Tests the task file lock across two processes, using taskfile_lock_peer.exe started from beside
 * the test executable. A process waiting for the lock sees the change saved under it, a process
 * that waits too long gives up without writing, and a lock left abandoned by a holder that ended
 * is taken. StartPeer gives an empty handle when the peer cannot start, and WaitExit gives
 * 0xFFFFFFFF when the peer does not end in time.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/tasklist.h"
#include "testfiles.h"

using namespace zv;

namespace {

std::string PeerPath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // The peer is looked for beside this executable, found through the module path.
    return ExtractFilePath(path) + "taskfile_lock_peer.exe";
}

UniqueHandle StartPeer(const std::string& args) {
    std::string command = "\"" + PeerPath() + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return UniqueHandle();
    CloseHandle(pi.hThread);
    return UniqueHandle(pi.hProcess);
}

DWORD WaitExit(const UniqueHandle& process, DWORD ms) {
    if (WaitForSingleObject(process.get(), ms) != WAIT_OBJECT_0)
        return 0xFFFFFFFF;
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

std::string MakeFile(const char* stem) {
    const std::string file = zvtest::WorkFile(stem);
    ZVTaskList list(file);
    list.AddTask()->Name = "Shared";
    EXPECT_TRUE(list.SaveTaskFile());
    return file;
}

// Takes the mutex without waiting and ends while still holding it, which the system marks as
// abandoned.
DWORD WINAPI TakeAndEnd(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }

} // namespace

TEST(TaskFileLockAcrossProcesses, WaitingProcessSeesTheChangeAfterUnlock) {
    const std::string file = MakeFile("twoproc-wait.zvd");
    ZVTaskList mine(file);
    ASSERT_TRUE(mine.LoadTaskFile());
    TaskFileLock lock;
    ASSERT_EQ(mine.LockTaskFile(1, lock), 1);

    UniqueHandle peer = StartPeer("wait \"" + file + "\" Shared changed-step");
    ASSERT_TRUE(peer);
    // The peer is now blocked on the lock; it must not finish before we release it.
    EXPECT_EQ(WaitForSingleObject(peer.get(), 1500), static_cast<DWORD>(WAIT_TIMEOUT));
    mine.FindTask("Shared")->Steps = {"changed-step"};
    ASSERT_TRUE(mine.SaveTaskFile());
    mine.UnlockTaskFile(lock);
    // Exit 0 means the peer, once it got the lock, found the single step changed-step, so the list
    // it loaded before locking holds the change saved here.
    EXPECT_EQ(WaitExit(peer, 20000), 0u);
}

TEST(TaskFileLockAcrossProcesses, HeldLockMakesTheOtherProcessGiveUp) {
    const std::string file = MakeFile("twoproc-held.zvd");
    const std::string before = ReadFileBytes(file).value();
    ZVTaskList mine(file);
    ASSERT_TRUE(mine.LoadTaskFile());
    TaskFileLock lock;
    ASSERT_EQ(mine.LockTaskFile(1, lock), 1);

    UniqueHandle peer = StartPeer("change \"" + file + "\" Shared lost-step");
    ASSERT_TRUE(peer);
    EXPECT_EQ(WaitExit(peer, 30000), 2u); // timed out after its 5 s wait
    // The file bytes are unchanged, so the peer that gave up wrote nothing.
    EXPECT_EQ(ReadFileBytes(file).value(), before);
}

TEST(TaskFileLockAcrossProcesses, AbandonedLockCountsAsTaken) {
    const std::string file = MakeFile("twoproc-abandoned.zvd");
    // A holder that dies without releasing leaves the mutex abandoned: a thread that takes it
    // and ends does the same.
    HANDLE raw = CreateMutexA(nullptr, FALSE, "ZVTaskFileMutex");
    ASSERT_NE(raw, nullptr);
    // Holding this handle keeps the named mutex, in its abandoned state, alive until the lock is
    // tried; closing it would let the object vanish.
    UniqueHandle mutex(raw);
    HANDLE thread = CreateThread(nullptr, 0, TakeAndEnd, raw, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The thread must have ended before the lock is tried, or the mutex would still be held rather
    // than abandoned.
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);

    ZVTaskList mine(file);
    ASSERT_TRUE(mine.LoadTaskFile());
    TaskFileLock lock;
    // An abandoned mutex gives 1, meaning the lock was taken.
    EXPECT_EQ(mine.LockTaskFile(1, lock), 1);
}
