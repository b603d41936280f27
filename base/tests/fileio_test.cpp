#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "base/fileio.h"
#include "base/ownfilenames.h"

#ifdef _WIN32
#include <windows.h>

#include "base/handles_win32.h"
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

// The staged files a write left beside the file (none once every write finished or was undone).
size_t StagedFilesBeside(const std::string& path) {
    size_t n = 0;
    for (const FolderFile& f : FilesInFolder(ExtractFilePath(path), ".zvtmp"))
        n += f.Name.rfind(ExtractFileName(path), 0) == 0;
    return n;
}

} // namespace

TEST(FileIo, WriteReplacingKeepsBytesExactly) {
    const std::string path = WorkFile("bytes.bin");
    std::string bytes("a\r\nb\0c\x0B\xff", 9);
    ASSERT_TRUE(WriteFileReplacing(path, bytes));
    ASSERT_TRUE(WriteFileReplacing(path, bytes + "more"));
    EXPECT_EQ(*ReadFileBytes(path), bytes + "more");
    EXPECT_EQ(StagedFilesBeside(path), 0u);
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
    EXPECT_EQ(StagedFilesBeside(path), 0u);
    EXPECT_EQ(StagedFilesBeside(backup), 0u);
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
    EXPECT_EQ(StagedFilesBeside(path), 0u);
    EXPECT_EQ(StagedFilesBeside(backup), 0u);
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

// The halves a part file's record takes apart (the volume's number is the dear one under Wine)
// make the identity the next start compares with the file it finds.
TEST(FileIo, AStagedFilesIndexAndVolumeAreItsId) {
    const std::string staged = WorkFile("identity.zvtmp");
    StagedFile file = StagedFile::Create(staged);
    ASSERT_TRUE(file);
    const auto id = file.Id();
    const auto index = file.Index();
    const auto volume = file.Volume();
    ASSERT_TRUE(id && index && volume);
    EXPECT_EQ(*index, id->Index);
    EXPECT_EQ(*volume, id->Volume);
}

// A write goes through a file of its own, made new: a file somebody else has beside the target
// under a name like those of the staged files or the backup's link (one of the user's, a second
// link to another file) is never opened, cut or removed.
TEST(FileIo, AWriteLeavesEveryFileBesideItsTargetAlone) {
    const std::string target = WorkFile("beside.txt"), backup = WorkFile("~beside.txt");
    const std::string other = WorkFile("beside-other.txt");
    ASSERT_TRUE(WriteFileReplacing(other, "another file, kept"));
    const std::vector<std::string> users = {target + ".zvtmp", backup + ".zvtmp", backup + ".zvlink",
                                            OwnSiblingPath(target, OwnFileKind::Staged, 0),
                                            OwnSiblingPath(backup, OwnFileKind::BackupLink, 0)};
    for (const std::string& name : users) {
        (void)DeleteFileIfExists(name);
        ASSERT_TRUE(WriteFileReplacing(name, "the user's own " + name));
    }
    const std::string linked = OwnSiblingPath(target, OwnFileKind::Staged, 1);
    (void)DeleteFileIfExists(linked);
    ASSERT_TRUE(Link(other, linked));
    ASSERT_TRUE(WriteFileReplacing(target, "written"));
    ASSERT_TRUE(WriteFileKeepingBackup(target, "written again", backup));
    ASSERT_TRUE(WriteFileKeepingBackup(target, "and again", backup));
    EXPECT_EQ(ReadFileBytes(target), std::optional<std::string>("and again"));
    EXPECT_EQ(ReadFileBytes(backup), std::optional<std::string>("written again"));
    for (const std::string& name : users)
        EXPECT_EQ(ReadFileBytes(name), std::optional<std::string>("the user's own " + name)) << name;
    EXPECT_EQ(ReadFileBytes(other), std::optional<std::string>("another file, kept"));
    EXPECT_EQ(ReadFileBytes(linked), std::optional<std::string>("another file, kept"));
    // Nothing of the writes' own stays.
    EXPECT_EQ(StagedFilesBeside(target), 3u); // the user's three
    EXPECT_EQ(FilesInFolder(WorkFile(""), ".zvlink").size(), 2u);
}

#ifdef _WIN32
namespace {

// The write of a program that ends abruptly: it never finishes writing its staged file.
class WriteThatNeverEnds : public FileAccess {
public:
    bool Write(StagedFile& file, std::string_view bytes) override {
        (void)file.WriteBytes(bytes.substr(0, bytes.size() / 2));
        // Tells the test that the write is under way (its staged file made and set to go with
        // its handle).
        char name[MAX_PATH] = {};
        if (GetEnvironmentVariableA("ZV_CUT_WRITE_EVENT", name, sizeof name)) {
            UniqueHandle writing(OpenEventA(EVENT_MODIFY_STATE, FALSE, name));
            if (writing)
                SetEvent(writing.get());
        }
        Sleep(INFINITE);
        return false;
    }
};

} // namespace

// A writer that has just put its file in place still holds it open, with delete access, until it
// lets go: a reader is not refused the file meanwhile (it would take the task list for damaged).
TEST(FileIo, AReaderIsNotRefusedAFileItsWriterStillHolds) {
    const std::string path = WorkFile("held-by-writer.txt");
    ASSERT_TRUE(WriteFileReplacing(path, "whole"));
    UniqueHandle writer(
        CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_EQ(ReadFileBytes(path), std::optional<std::string>("whole"));
    EXPECT_EQ(ReadFileStart(path, 3), std::optional<std::string>("who"));
}

// Run as a program of its own by the test below (which names the target): a write that never ends.
TEST(FileIoChild, WriteThatIsCutOffByTheEndOfItsProgram) {
    char target[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("ZV_CUT_WRITE_TARGET", target, sizeof target))
        GTEST_SKIP() << "run by FileIo.AWriteCutOffByTheEndOfItsProgramLeavesNoStagedFile";
    WriteThatNeverEnds files;
    (void)WriteFileReplacing(target, std::string(100000, 'x'), files);
}

// A program that ends in the middle of a write (it was killed) leaves its target as it was and no
// staged file: the staged file goes with its handle.
TEST(FileIo, AWriteCutOffByTheEndOfItsProgramLeavesNoStagedFile) {
    const std::string target = WorkFile("cut-off.txt");
    ASSERT_TRUE(WriteFileReplacing(target, "as it was"));
    ASSERT_EQ(StagedFilesBeside(target), 0u);
    char self[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    std::string line = "\"" + std::string(self) + "\" --gtest_filter=FileIoChild.*";
    const std::string eventName = "zv-cut-write-" + std::to_string(GetCurrentProcessId());
    UniqueHandle writing(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
    ASSERT_TRUE(writing);
    ASSERT_TRUE(SetEnvironmentVariableA("ZV_CUT_WRITE_TARGET", target.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("ZV_CUT_WRITE_EVENT", eventName.c_str()));
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("ZV_CUT_WRITE_TARGET", nullptr);
    SetEnvironmentVariableA("ZV_CUT_WRITE_EVENT", nullptr);
    ASSERT_TRUE(started);
    UniqueHandle process(pi.hProcess);
    UniqueHandle thread(pi.hThread);
    const HANDLE either[] = {writing.get(), process.get()};
    const bool midway = WaitForMultipleObjects(2, either, FALSE, 120000) == WAIT_OBJECT_0;
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 60000);
    ASSERT_TRUE(midway) << "the program never began its write";
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 6000 && !done(); ++i)
            Sleep(10);
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return StagedFilesBeside(target) == 0; }));
    EXPECT_EQ(ReadFileBytes(target), std::optional<std::string>("as it was"));
}
#endif

TEST(FileIo, PathParts) {
    EXPECT_EQ(ExtractFilePath("C:\\dir\\TASKS.ZVD"), "C:\\dir\\");
    EXPECT_EQ(ExtractFileName("C:\\dir\\TASKS.ZVD"), "TASKS.ZVD");
    EXPECT_EQ(ExtractFilePath("TASKS.ZVD"), "");
}
