#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "base/fileio.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace zv;

namespace {
std::string WorkFile(const char* name) {
    std::string dir = ZV_TEST_WORK_DIR;
#ifdef _WIN32
    return dir + "\\" + name;
#else
    return dir + "/" + name;
#endif
}

// A second name for the file, as a hard link.
bool Link(const std::string& file, const std::string& link) {
#ifdef _WIN32
    return CreateHardLinkA(link.c_str(), file.c_str(), nullptr) != 0;
#else
    return ::link(file.c_str(), link.c_str()) == 0;
#endif
}

} // namespace

TEST(FileIo, WriteReplacingKeepsBytesExactly) {
    const std::string path = WorkFile("bytes.bin");
    std::string bytes("a\r\nb\0c\x0B\xff", 9);
    ASSERT_TRUE(WriteFileReplacing(path, bytes));
    ASSERT_TRUE(WriteFileReplacing(path, bytes + "more"));
    EXPECT_EQ(*ReadFileBytes(path), bytes + "more");
    EXPECT_FALSE(FileExists(path + ".zvtmp"));
}

TEST(FileIo, WriteIntoMissingFolderFailsAndLeavesNothing) {
    const std::string path = WorkFile("no-such-folder/x.txt");
    EXPECT_FALSE(WriteFileReplacing(path, "x"));
    EXPECT_FALSE(FileExists(path));
}

TEST(FileIo, WriteKeepingBackupKeepsTheOldFileAsItWas) {
    const std::string path = WorkFile("kept.txt"), backup = WorkFile("~kept.txt");
    (void)DeleteFileIfExists(path);
    (void)DeleteFileIfExists(backup);
    ASSERT_TRUE(WriteFileKeepingBackup(path, "first", backup));
    EXPECT_FALSE(FileExists(backup)); // nothing before it: no backup
    ASSERT_TRUE(WriteFileKeepingBackup(path, "second", backup));
    ASSERT_TRUE(WriteFileKeepingBackup(path, "third", backup));
    EXPECT_EQ(*ReadFileBytes(path), "third");
    EXPECT_EQ(*ReadFileBytes(backup), "second");
    // The backup is a file of its own: writing the file again leaves it as it was.
    ASSERT_TRUE(WriteFileReplacing(path, "fourth"));
    EXPECT_EQ(*ReadFileBytes(backup), "second");
    EXPECT_FALSE(FileExists(path + ".zvtmp"));
    EXPECT_FALSE(FileExists(backup + ".zvtmp"));
}

// Another program reading the file just then (it reloads the task list without the lock) lets
// go within moments: the write waits for it instead of failing and losing the change.
TEST(FileIo, AReaderThatLetsGoSoonDoesNotMakeTheWriteFail) {
    const std::string path = WorkFile("held.txt"), backup = WorkFile("~held.txt");
    ASSERT_TRUE(WriteFileReplacing(path, "first"));
    ASSERT_TRUE(WriteFileReplacing(backup, "older"));
    const auto writeWhileRead = [&](const std::string& held, const std::function<bool()>& write) {
        auto reader = std::make_unique<std::ifstream>(held, std::ios::binary);
        EXPECT_TRUE(reader->is_open());
        std::thread letGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            reader.reset();
        });
        const bool written = write();
        letGo.join();
        return written;
    };
    EXPECT_TRUE(writeWhileRead(path, [&] { return WriteFileReplacing(path, "second"); }));
    EXPECT_EQ(ReadFileBytes(path), std::optional<std::string>("second"));
    EXPECT_TRUE(writeWhileRead(path, [&] { return WriteFileKeepingBackup(path, "third", backup); }));
    EXPECT_TRUE(writeWhileRead(backup, [&] { return WriteFileKeepingBackup(path, "fourth", backup); }));
    EXPECT_EQ(ReadFileBytes(path), std::optional<std::string>("fourth"));
    EXPECT_EQ(ReadFileBytes(backup), std::optional<std::string>("third"));
    EXPECT_FALSE(FileExists(path + ".zvtmp"));
    EXPECT_FALSE(FileExists(backup + ".zvtmp"));
}

TEST(FileIo, CopyOverwrites) {
    const std::string a = WorkFile("copy-a.txt"), b = WorkFile("copy-b.txt");
    ASSERT_TRUE(WriteFileReplacing(a, "new"));
    ASSERT_TRUE(WriteFileReplacing(b, "old and longer"));
    ASSERT_TRUE(CopyFileOverwrite(a, b));
    EXPECT_EQ(*ReadFileBytes(b), "new");
}

// A staged file is made only where no file is, cannot be removed by another while it is open, and
// takes its target's place whole or not at all.
TEST(FileIo, AStagedFileIsNewAndGuardedUntilItTakesItsPlace) {
    const std::string target = WorkFile("staged-target.txt"), staged = WorkFile("staged.zvtmp");
    ASSERT_TRUE(WriteFileReplacing(target, "old"));
    ASSERT_TRUE(WriteFileReplacing(staged, "somebody's file"));
    StagedFile::Outcome outcome = StagedFile::Outcome::Made;
    EXPECT_FALSE(StagedFile::Create(staged, &outcome));
    EXPECT_EQ(outcome, StagedFile::Outcome::NameTaken);
    EXPECT_EQ(ReadFileBytes(staged), std::optional<std::string>("somebody's file"));
    ASSERT_TRUE(RemoveFileUnlessOpen(staged)); // nobody has it open

    {
        StagedFile file = StagedFile::Create(staged, &outcome);
        ASSERT_TRUE(file);
        EXPECT_EQ(outcome, StagedFile::Outcome::Made);
        ASSERT_TRUE(file.WriteBytes("dropped"));
        EXPECT_FALSE(RemoveFileUnlessOpen(staged));
        EXPECT_TRUE(FileExists(staged));
    }
    EXPECT_FALSE(FileExists(staged)); // never put in place: removed

    StagedFile file = StagedFile::Create(staged);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file.WriteBytes("new"));
    ASSERT_TRUE(file.PutInPlaceOf(target));
    EXPECT_FALSE(file);
    EXPECT_FALSE(FileExists(staged));
    EXPECT_EQ(ReadFileBytes(target), std::optional<std::string>("new"));
    EXPECT_EQ(FilesInFolder(WorkFile(""), "staged-TARGET.txt").size(), 1u);
}

// A write never opens a file it finds under its staged name: that may be another name of the
// backup or the task file itself (a link), which it would cut. A file left there by a write that
// was cut off is removed.
TEST(FileIo, AWriteNeverOpensAFileFoundUnderItsStagedName) {
    const std::string target = WorkFile("linked.txt"), other = WorkFile("linked-other.txt");
    (void)DeleteFileIfExists(target + ".zvtmp");
    ASSERT_TRUE(WriteFileReplacing(other, "another file, kept"));
    ASSERT_TRUE(Link(other, target + ".zvtmp"));
    ASSERT_TRUE(WriteFileReplacing(target, "written"));
    EXPECT_EQ(ReadFileBytes(target), std::optional<std::string>("written"));
    EXPECT_EQ(ReadFileBytes(other), std::optional<std::string>("another file, kept"));
    EXPECT_FALSE(FileExists(target + ".zvtmp"));
}

TEST(FileIo, PathParts) {
    EXPECT_EQ(ExtractFilePath("C:\\dir\\TASKS.ZVD"), "C:\\dir\\");
    EXPECT_EQ(ExtractFileName("C:\\dir\\TASKS.ZVD"), "TASKS.ZVD");
    EXPECT_EQ(ExtractFilePath("TASKS.ZVD"), "");
}
