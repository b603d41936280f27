// The remote-name helpers of the FTP steps: the folder part of a remote path and the mask
// filter of a listing.
#include <gtest/gtest.h>

#include "interpreter/networksteps.h"

namespace zv {
namespace {

TEST(NetworkSteps, RemoteDirOfPrefersTheSlash) {
    struct Case {
        std::string path, folder;
    };
    const Case cases[] = {
        {"/pub/*.txt", "/pub/"}, {"a/b\\c.txt", "a/"}, {"C:\\in\\x", "C:\\in\\"}, {"C:x", "C:"},
        {"*.txt", ""},           {"", ""},             {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteDirOf(c.path), c.folder) << c.path;
}

TEST(NetworkSteps, TheMaskKeepsMatchingNamesInAnyCase) {
    const std::vector<std::string> names = {"a.txt", "B.TXT", "a.txt.txt", "notes", "Alpha-Beta", "ab", ".txt"};
    struct Case {
        std::string pattern;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"/pub/*.txt", {"a.txt", "B.TXT", "a.txt.txt", ".txt"}},
        {"*.*", {"a.txt", "B.TXT", "a.txt.txt", ".txt"}},
        {"*", names},
        {"/pub/*", names},
        {"A*B*", {"Alpha-Beta", "ab"}},
        {"*b*", {"B.TXT", "Alpha-Beta", "ab"}},
        {"notes", {"notes"}},
        {"?otes*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterRemoteNames(names, c.pattern), c.kept) << c.pattern;
}

TEST(NetworkSteps, RemoteNamesWindowsWouldChangeOrTakeAsDevicesAreRefused) {
    struct Case {
        std::string name;
        bool usable;
        bool device;
    };
    const Case cases[] = {
        {"report.txt", true, false}, {".profile", true, false},  {"NULL.txt", true, false}, {"COM10", true, false},
        {"console.log", true, false}, {"a b.txt", true, false},  {"", false, false},        {".", false, false},
        {"..", false, false},        {"...", false, false},      {"  ", false, false},      {"a\\b.txt", false, false},
        {"a/b", false, false},       {"c:x", false, false},      {"a?b", false, false},     {"a*", false, false},
        {"a<b>", false, false},      {"a|b", false, false},      {"a\"b", false, false},   {"tab\there", false, false},
        {"NUL", false, true},        {"nul.txt", false, true},   {"Con", false, true},      {"COM1.log", false, true},
        {"lpt9", false, true},       {"AUX.tar.gz", false, true}, {"PRN ", false, true},    {"NUL .txt", false, true},
        {"CONOUT$", false, true},    {"COM\xB9", false, true},   {"lpt\xB2.txt", false, true}, {"COM\xB3 ", false, true},
        {"COM\xB4", true, false},
    };
    for (const Case& c : cases) {
        const std::string fault = LocalNameFault(c.name);
        EXPECT_EQ(fault.empty(), c.usable) << c.name << ": " << fault;
        EXPECT_EQ(fault.find("names a device") != std::string::npos, c.device) << c.name << ": " << fault;
    }
}

TEST(NetworkSteps, NamesWindowsStoresAsOneFileShareAKey) {
    const std::string key = StoredNameKey("C:\\in\\dup.txt");
    StoredNames written;
    EXPECT_TRUE(written.Add("C:\\in\\dup.txt"));
    for (const char* same : {"C:\\in\\dup.txt.", "C:\\in\\dup.txt ", "C:\\in\\DUP.TXT", "c:\\IN\\Dup.txt. ."}) {
        EXPECT_EQ(StoredNameKey(same), key) << same;
        EXPECT_FALSE(written.Add(same)) << same;
    }
    for (const char* other : {"C:\\in\\dup.txt2", "C:\\in\\dup .txt", "C:\\in\\dup.tx"}) {
        EXPECT_NE(StoredNameKey(other), key) << other;
        EXPECT_TRUE(written.Add(other)) << other;
    }
}

} // namespace
} // namespace zv
