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

} // namespace
} // namespace zv
