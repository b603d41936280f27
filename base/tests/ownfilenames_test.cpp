// The names of the program's own files: made for every kind in both forms, and recognised in every
// spelling Windows stores as that name, never in a name of somebody else's shape.
#include <gtest/gtest.h>

#include <string>

#include "base/fileio.h"
#include "base/ownfilenames.h"

using namespace zv;

TEST(OwnFileNames, EachKindIsMadeBesideItsFileOrShortWhereThatWouldNotFitAndReadBack) {
    const std::string folder = "C:\\data\\";
    struct Case {
        OwnFileKind kind;
        std::string path;
        size_t longestPath;
        std::string made;
    };
    const std::string longName(250, 'n');
    const Case cases[] = {
        {OwnFileKind::Staged, folder + "TASKS.ZVD", std::string::npos, folder + "TASKS.ZVD.~zv1234abcd.zvtmp"},
        {OwnFileKind::BackupLink, folder + "~TASKS.ZVD", std::string::npos, folder + "~TASKS.ZVD.~zv1234abcd.zvlink"},
        {OwnFileKind::PartFile, folder + "a.txt", MaxPlainPath, folder + "a.txt.~zv1234abcd.zvpart"},
        {OwnFileKind::Pushed, folder + "a.txt", std::string::npos, folder + "a.txt.~zv1234abcd.zvpush"},
        // Only the short form for the record of part files.
        {OwnFileKind::PartRecord, folder + "a.txt", std::string::npos, folder + "~zv1234abcd.zvparts"},
        {OwnFileKind::Staged, folder + longName, std::string::npos, folder + "~zv1234abcd.zvtmp"},
        {OwnFileKind::PartFile, folder + std::string(240, 'n'), MaxPlainPath, folder + "~zv1234abcd.zvpart"},
    };
    for (const Case& c : cases) {
        const std::string made = OwnSiblingPath(c.path, c.kind, 0x1234abcd, c.longestPath);
        EXPECT_EQ(made, c.made);
        const std::string name = ExtractFileName(made);
        const auto own = ParseOwnFileName(name);
        ASSERT_TRUE(own) << made;
        EXPECT_EQ(own->Kind, c.kind) << made;
        const bool beside = name.size() > 20;
        EXPECT_EQ(std::string(own->Owner), beside ? ExtractFileName(c.path) : std::string()) << made;
    }
    EXPECT_NE(NewFileTag(), NewFileTag());
}

TEST(OwnFileNames, EverySpellingWindowsStoresAsOneOfOurNamesIsOursAndNoOtherShapeIs) {
    struct Case {
        const char* name;
        bool own;
    };
    const Case cases[] = {
        {"~TASKS.ZVD.~zv12345678.zvlink", true},
        {"TASKS.ZVD.~zvabcdef01.zvlink", true},
        {"~zv12345678.zvtmp", true},
        {"~zv12345678.zvlink", true},
        {"~ZV12345678.ZVTMP", true},
        {"~Zv12345678.ZvLiNk", true},
        {"~zv12345678.zvparts", true},
        {"a.txt.~zvFFFFFFFF.zvpart", true},
        {"a.txt.~zv00000000.zvpush", true},
        {"C:\\data\\TASKS.ZVD.~zv12345678.zvtmp", true},
        {"data/~zv12345678.zvtmp", true},
        {"C:~zv12345678.zvlink", true},
        {"~zv12345678.zvtmp. . .", true},
        {"~zv12345678.zvtmp ", true},
        {"a.~zv12345678.zvpart:stream", true},
        // Other shapes: an older untagged form, short or bad tags, no dot before the tag, more after it.
        {"TASKS.ZVD.zvtmp", false},
        {"~TASKS.ZVD.zvlink", false},
        {"a.~zv1234567.zvtmp", false},
        {"a.~zv1234567g.zvtmp", false},
        {"a~zv12345678.zvtmp", false},
        {".~zv12345678.zvtmp", false},
        {"zv12345678.zvtmp", false},
        {"~zv12345678.zvtmp.txt", false},
        {"~zv12345678.zvtemp", false},
        {"a.~zv12345678.zvparts", true}, // never made so, yet refused as a local name all the same
        {"a.~zv1234567.zvparts", false},
        {".~zv12345678.zvparts", false},
        {"~zv12345678.zvtmp\\a.txt", false},
        {"TASKS.ZVD", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOwnFileName(c.name), c.own) << c.name;
    EXPECT_TRUE(IsOwnFileName("a.~zv12345678.zvpart", OwnFileKind::PartFile));
    EXPECT_FALSE(IsOwnFileName("a.~zv12345678.zvtmp", OwnFileKind::PartFile));
}
