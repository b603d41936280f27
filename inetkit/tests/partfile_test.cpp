// Download part files: their names, and what a download removes of what it finds in its folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "inetkit/partfile.h"

using namespace zv;
using namespace zv::inet;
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

void SetAge(const std::string& path, std::chrono::seconds age) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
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
                             "good.txt.zv0123abcd.zvpart", ".zvpart"})
        EXPECT_FALSE(IsPartFileName(name)) << name;
    for (const char* name : {"good.txt.~zv0123abcd.zvpart", "~ZV0123ABCD.ZVPART", "a.~zvffffffff.zvpart"})
        EXPECT_TRUE(IsPartFileName(name)) << name;
}

// Two downloads to one folder at once (two tasks), user files named like part files, and part
// files a cut-off download left: a download removes only the last.
TEST(PartFiles, ADownloadRemovesOnlyWhatACutOffDownloadLeft) {
    const std::string folder = EmptyFolder("partfiles-left");
    const std::string target = folder + "good.txt";
    ASSERT_TRUE(WriteFileReplacing(target, "the file that was there"));
    std::vector<std::string> users;
    for (int n = 0; n <= 300; ++n) {
        users.push_back("good.txt." + std::to_string(n) + ".zvpart");
        ASSERT_TRUE(WriteFileReplacing(folder + users.back(), "user file " + std::to_string(n)));
        SetAge(folder + users.back(), std::chrono::hours(1));
    }
    const std::string left = folder + "good.txt.~zv00000001.zvpart";
    const std::string leftShort = folder + "~zv00000002.zvpart";
    ASSERT_TRUE(WriteFileReplacing(left, "left by a cut-off download"));
    ASSERT_TRUE(WriteFileReplacing(leftShort, "left by a cut-off download"));
    SetAge(left, std::chrono::hours(1));
    SetAge(leftShort, std::chrono::minutes(1));

    PartFile first;
    ASSERT_TRUE(first.Begin(target));
    ASSERT_TRUE(first.Write("first download"));
    EXPECT_FALSE(FileExists(left));
    EXPECT_FALSE(FileExists(leftShort));
    // A file named like a part file that is newer than the download under way may be another's.
    const std::string newer = folder + "other.txt.~zv00000003.zvpart";
    ASSERT_TRUE(WriteFileReplacing(newer, "newer than the first download"));
    {
        PartFile second;
        ASSERT_TRUE(second.Begin(target));
        EXPECT_NE(second.Path(), first.Path());
        EXPECT_TRUE(FileExists(first.Path()));
        EXPECT_TRUE(FileExists(newer));
        ASSERT_TRUE(second.Write("second download, broken off"));
    }
    EXPECT_EQ(PartFilesIn(folder).size(), users.size() + 2);
    ASSERT_TRUE(first.Finish());
    EXPECT_EQ(ReadFileBytes(target), std::optional<std::string>("first download"));
    for (int n = 0; n <= 300; ++n)
        EXPECT_EQ(ReadFileBytes(folder + users[static_cast<size_t>(n)]),
                  std::optional<std::string>("user file " + std::to_string(n)));
    EXPECT_EQ(PartFilesIn(folder).size(), users.size() + 1); // and `newer`
}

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
