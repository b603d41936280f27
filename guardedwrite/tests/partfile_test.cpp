// Download part files: their names, and what a download removes of what it finds in its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/fileio.h"
#include "guardedwrite/partfile.h"
#include "guardedwrite/tests/lookalikes.h"
#ifdef _WIN32
#include <windows.h>

#include "testsupport/disklinks_win32.h"
#endif

using namespace zv;
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

// An empty folder of the test's own, with the separator.
std::string EmptyFolder(const std::string& name) {
    const std::string folder = std::string(ZV_TEST_WORK_DIR) + Separator + name;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    return folder + Separator;
}

std::vector<std::string> PartFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const FolderFile& f : FilesInFolder(folder, ".zvpart"))
        names.push_back(f.Name);
    return names;
}

// Files of the user named as this program names its part files, for targets of every kind.
std::vector<std::string> WriteLookAlikes(const std::string& folder, int count) {
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) {
        names.push_back(folder + zvtest::PartFileLookAlikeName(n));
        std::ofstream(names.back(), std::ios::binary) << "user file " << n;
        // Written long before any download: no rule of age tells them from left part files.
        fs::last_write_time(names.back(), fs::file_time_type::clock::now() - std::chrono::hours(24));
    }
    return names;
}

void ExpectUntouched(const std::vector<std::string>& names) {
    for (size_t n = 0; n < names.size(); ++n)
        EXPECT_EQ(ReadFileBytes(names[n]), std::optional<std::string>("user file " + std::to_string(n))) << names[n];
}

} // namespace

TEST(PartFiles, EveryTargetTheSystemTakesHasAPartFileInItsFolder) {
    const std::string folder = "C:\\in\\";
    struct Case {
        const char* what;
        std::string target;
        bool beside;
    };
    const Case cases[] = {
        {"a short path", folder + "good.txt", true},
        {"259 characters, a long name", folder + std::string(259 - folder.size(), 'n'), false},
        {"259 characters, a long folder", "C:\\" + std::string(247, 'f') + "\\good.txt", false},
        {"a name of 255 characters", "\\\\server\\share\\" + std::string(255, 'n'), false},
        {"240 characters", folder + std::string(240 - folder.size(), 'n'), true},
        {"241 characters", folder + std::string(241 - folder.size(), 'n'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string part = PartFilePath(c.target, 0x0123abcdu);
        EXPECT_EQ(ExtractFilePath(part), ExtractFilePath(c.target));
        EXPECT_TRUE(IsPartFileName(ExtractFileName(part))) << part;
        EXPECT_EQ(part, c.beside ? c.target + ".~zv0123abcd.zvpart" : ExtractFilePath(c.target) + "~zv0123abcd.zvpart");
        EXPECT_LE(ExtractFileName(part).size(), MaxFileName);
        // In the plain form wherever the folder leaves room for the short name; in a deeper
        // folder the part file is written the long way.
        if (ExtractFilePath(c.target).size() + 18 <= MaxPlainPath) {
            EXPECT_LE(part.size(), MaxPlainPath);
        }
    }

    // A user's file named like the part files of other programs, or of an earlier version of this
    // one, is none of this program's.
    for (const char* name : {"good.txt.2.zvpart", "good.txt.zvpart", "good.txt.~zv0123abc.zvpart",
                             "good.txt~zv0123abcd.zvpart", "good.txt.~zv0123abcg.zvpart", "~zv0123abcd.zvpart.txt",
                             "good.txt.zv0123abcd.zvpart", ".zvpart", "~zv0123abcd.zvpart\\x.txt",
                             "a.~zv12345678.zvpart.x", "C:\\in\\good.txt"})
        EXPECT_FALSE(IsPartFileName(name)) << name;
    // Taken as Windows stores the name: the last part of a path, without a stream and without the
    // dots and blanks that end it.
    for (const char* name : {"good.txt.~zv0123abcd.zvpart", "~ZV0123ABCD.ZVPART", "a.~zvffffffff.zvpart",
                             "a.~zv12345678.zvpart.", "a.~zv12345678.zvpart ", "~zv1234abcd.zvpart.",
                             "a.~zv12345678.zvpart. . ..", "C:\\in\\a.~zv12345678.zvpart ", "in/~zv1234abcd.zvpart.",
                             "C:~zv1234abcd.zvpart", "a.~zv12345678.zvpart:extra", "a.~zv12345678.zvpart.:x"})
        EXPECT_TRUE(IsPartFileName(name)) << name;
}

// A download to a folder full of the user's files named like part files (of any target, in any
// case) removes none of them, and two downloads to one target at once keep each other's.
TEST(PartFiles, ADownloadRemovesNoFileOfTheUserNamedLikeAPartFile) {
    const std::string folder = EmptyFolder("partfiles-lookalikes");
    const std::string records = EmptyFolder("partfiles-lookalikes-records");
    KeepPartFileRecordIn(records);
    const std::string target = folder + "good.txt";
    ASSERT_TRUE(WriteFileReplacing(target, "the file that was there"));
    const std::vector<std::string> users = WriteLookAlikes(folder, 480);

    PartFile first;
    ASSERT_TRUE(first.Begin(target));
    ASSERT_TRUE(first.Write("first download"));
    {
        PartFile second;
        ASSERT_TRUE(second.Begin(target));
        EXPECT_NE(second.Path(), first.Path());
        EXPECT_TRUE(FileExists(first.Path()));
        ASSERT_TRUE(second.Write("second download, broken off"));
    }
    ASSERT_TRUE(first.Finish());
    EXPECT_EQ(ReadFileBytes(target), std::optional<std::string>("first download"));
    KeepPartFileRecordIn(records); // as a second start would
    ExpectUntouched(users);
    EXPECT_EQ(PartFilesIn(folder).size(), users.size());
}

// A part file whose folder another program moved while the download ran: the folder's path no
// longer leads to the held folder, and the part file is removed through its handle where it is
// (Wine removes files by the name they were opened under, so there it stays, emptied): no copy
// of the bytes is left behind. On Windows (and Wine) the held folder cannot be moved through the
// system at all; under Wine the Unix side moves it all the same.
TEST(PartFiles, APartFileWhoseFolderMovedLeavesNoBytesBehind) {
    const std::string folder = EmptyFolder("partfiles-moving");
    const std::string moved = EmptyFolder("partfiles-moved");
    fs::remove(moved);
    std::string left;
    {
        PartFile part;
        ASSERT_TRUE(part.Begin(folder + "good.txt"));
        ASSERT_TRUE(part.Write(std::string(65536, 'x')));
        left = moved + ExtractFileName(part.Path());
        EXPECT_TRUE(part.FolderAtItsPath());
        std::error_code error;
        fs::rename(folder, moved, error);
#ifdef _WIN32
        EXPECT_TRUE(error) << "the held folder was moved through the system";
        std::string unixFolder = zvtest::WineUnixPath(folder);
        while (unixFolder.ends_with('/'))
            unixFolder.pop_back();
        if (unixFolder.empty())
            GTEST_SKIP() << "the folder's Unix path is not known here, so it cannot be moved behind the system's back";
        const std::string unixMoved = unixFolder.substr(0, unixFolder.rfind('/') + 1) + "partfiles-moved";
        ASSERT_TRUE(zvtest::RunUnixCommand("Z:\\bin\\mv \"" + unixFolder + "\" \"" + unixMoved + "\""));
        for (int i = 0; i < 3000 && fs::exists(folder); ++i)
            Sleep(10);
#else
        ASSERT_FALSE(error) << error.message();
#endif
        fs::create_directories(folder);
        EXPECT_FALSE(part.FolderAtItsPath());
    }
    const auto stamp = GetFileStamp(left);
    EXPECT_TRUE(!stamp || stamp->Size == 0) << left;
    EXPECT_TRUE(PartFilesIn(folder).empty());
}

#ifndef _WIN32
// A run that ends midway (killed) leaves its part files and its record; while it runs, no other
// start touches them; after it ended, the next start removes them, and only them: not the
// user's files named like part files, not a file that took a recorded part file's name since.
TEST(PartFiles, ThePartFilesOfARunThatEndedMidwayAreRemovedByTheNextStart) {
    const std::string folder = EmptyFolder("partfiles-killed");
    const std::string records = EmptyFolder("partfiles-killed-records");
    const std::vector<std::string> users = WriteLookAlikes(folder, 480);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KeepPartFileRecordIn(records);
        PartFile whole, cut, replaced;
        const bool made = whole.Begin(folder + "whole.txt") && whole.Write("whole") && whole.Finish() &&
                          cut.Begin(folder + "cut.txt") && cut.Write("half of it") &&
                          replaced.Begin(folder + "replaced.txt") && replaced.Write("half of it");
        const char word = made ? '1' : '0';
        (void)!write(ready[1], &word, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char word = 0;
    ASSERT_EQ(read(ready[0], &word, 1), 1);
    close(ready[0]);
    ASSERT_EQ(word, '1');
    std::vector<std::string> made;
    for (const std::string& name : PartFilesIn(folder))
        if (name.starts_with("cut.txt") || name.starts_with("replaced.txt"))
            made.push_back(folder + name);
    ASSERT_EQ(made.size(), 2u);

    KeepPartFileRecordIn(records); // the other run is still under way
    for (const std::string& path : made)
        EXPECT_TRUE(FileExists(path)) << path;

    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // Another file took the name of one of the part files since (put in its place).
    const std::string other = made[0].find("replaced.txt") != std::string::npos ? made[0] : made[1];
    const std::string cut = other == made[0] ? made[1] : made[0];
    ASSERT_TRUE(WriteFileReplacing(other, "the user's file"));
    EXPECT_EQ(FilesInFolder(records, ".zvparts").size(), 1u);

    KeepPartFileRecordIn(records);
    EXPECT_FALSE(FileExists(cut));
    EXPECT_EQ(ReadFileBytes(other), std::optional<std::string>("the user's file"));
    EXPECT_EQ(ReadFileBytes(folder + "whole.txt"), std::optional<std::string>("whole"));
    ExpectUntouched(users);
    EXPECT_TRUE(FilesInFolder(records, ".zvparts").empty());
}
#endif

#ifdef _WIN32
// A record that a running service holds stays, with its part files, also when that service runs in
// another Wine prefix, whose hold the sharing mode does not show: the lock it holds shows it (Wine
// takes it through the Unix system; here a Unix program takes it in its stead). Once it lets go, the
// next start removes both.
TEST(PartFiles, ARecordAServiceOfAnotherPrefixHoldsStaysUntilItLetsGo) {
    const std::string folder = EmptyFolder("partfiles-otherprefix");
    const std::string records = EmptyFolder("partfiles-otherprefix-records");
    const std::string record = records + "~zv0badf00d.zvparts", part = folder + "x.txt.~zv0000abcd.zvpart";
    const std::string ready = records + "held", script = records + "hold.py";
    const std::string unixRecord = zvtest::WineUnixPath(record), unixReady = zvtest::WineUnixPath(ready),
                      unixScript = zvtest::WineUnixPath(script);
    if (unixRecord.empty())
        GTEST_SKIP() << "a service of another prefix is Wine's: Wine only";
    ASSERT_TRUE(WriteFileReplacing(record, "Zentrova download part files\n+ " + part + "\n"));
    ASSERT_TRUE(CreateEmptyFile(part));
    ASSERT_TRUE(WriteFileReplacing(script, "import fcntl, os, sys, time\n"
                                           "record, ready = sys.argv[1:3]\n"
                                           "f = open(record, 'r+')\n"
                                           "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                                           "open(ready, 'w').close()\n"
                                           "end = time.time() + 120\n"
                                           "while os.path.exists(ready) and time.time() < end:\n"
                                           "    time.sleep(0.05)\n"));
    ASSERT_TRUE(zvtest::RunUnixCommand("Z:\\bin\\sh -c \"python3 '" + unixScript + "' '" + unixRecord + "' '" +
                                       unixReady + "' </dev/null >/dev/null 2>&1 &\""));
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 1200 && !done(); ++i)
            Sleep(50);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return FileExists(ready); })) << "the Unix program took no lock";

    KeepPartFileRecordIn(records);
    EXPECT_TRUE(FileExists(record));
    EXPECT_TRUE(FileExists(part));

    ASSERT_TRUE(DeleteFileIfExists(ready)); // the Unix program ends, and its lock with it
    EXPECT_TRUE(waitFor([&] {
        KeepPartFileRecordIn(records);
        return !FileExists(part);
    }));
    EXPECT_FALSE(FileExists(record));
}
#endif

#ifdef _WIN32
// A target spelled as Windows takes it (trailing dots or blanks, a folder of "..") gets the name
// the system stores for that spelling: the part file is made and renamed by name in the held
// folder, never under a name no other program can open.
TEST(PartFiles, ATargetSpelledWithTrailingDotsOrBlanksGetsTheNameTheSystemStores) {
    const std::string folder = EmptyFolder("partfiles-spelled");
    ASSERT_TRUE(CreateDirectoryA((folder + "sub").c_str(), nullptr));
    for (const std::string spelled : {"dotted.txt.", "blank.txt ", "dots.txt. . ", "sub\\..\\up.txt"}) {
        PartFile part;
        ASSERT_TRUE(part.Begin(folder + spelled)) << spelled;
        ASSERT_TRUE(part.Write("bytes"));
        EXPECT_TRUE(part.Finish()) << spelled;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blank.txt", "dots.txt", "dotted.txt", "up.txt"}));
}
#endif

TEST(PartFiles, APartFileTakesItsTargetsPlaceOnlyWhole) {
    const std::string folder = EmptyFolder("partfiles-whole");
    const std::string target = folder + "keep.txt";
    ASSERT_TRUE(WriteFileReplacing(target, "kept"));
    {
        PartFile part;
        ASSERT_TRUE(part.Begin(target));
        ASSERT_TRUE(part.Write("half"));
        EXPECT_TRUE(FileExists(part.Path()));
    }
    EXPECT_EQ(ReadFileBytes(target), std::optional<std::string>("kept"));
    EXPECT_TRUE(PartFilesIn(folder).empty());
    PartFile nowhere;
    EXPECT_FALSE(nowhere.Begin(folder + "no-such-folder" + Separator + "x.txt"));
}

// A download settles its part file once all its bytes are in (a target there is flushed for then)
// and puts it in place after the server's last word: a file put at the target's name meanwhile is
// replaced like any, a target still missing is made, and none is left half-way.
TEST(PartFiles, AFileThatCameAtTheTargetsNameAfterTheBytesIsReplacedWhole) {
    const std::string folder = EmptyFolder("partfiles-settled");
    struct Case {
        const char* Name;
        bool ComesMeanwhile;
        bool WasThere;
    };
    for (const Case c : {Case{"new.txt", false, false}, Case{"came.txt", true, false}, Case{"there.txt", false, true},
                         Case{"both.txt", true, true}}) {
        const std::string target = folder + c.Name;
        if (c.WasThere) {
            ASSERT_TRUE(WriteFileReplacing(target, "old"));
        }
        PartFile part;
        ASSERT_TRUE(part.Begin(target)) << c.Name;
        ASSERT_TRUE(part.Write("downloaded")) << c.Name;
        part.Settle();
        if (c.ComesMeanwhile) {
            ASSERT_TRUE(WriteFileReplacing(target, "came meanwhile")) << c.Name;
        }
        EXPECT_TRUE(part.Finish()) << c.Name;
        EXPECT_EQ(ReadFileBytes(target), std::optional<std::string>("downloaded")) << c.Name;
    }
    EXPECT_TRUE(PartFilesIn(folder).empty());
}
