/*
 * Table-driven checks of CleanFileName. Each input must map to exactly one expected name, and
 * cleaning that expected name again must leave it unchanged, so the function is idempotent over
 * the whole table. A second test builds a name longer than MaxCleanFileName and checks that the
 * cut result is still clean.
 */
#include <gtest/gtest.h>

#include "settings/filename.h"

using namespace zv;

TEST(CleanFileName, GivesOneFileNameInsideTheChosenFolder) {
    struct Case {
        std::string name;
        std::string clean;
    };
    const Case cases[] = {
        {"Backup documents", "Backup documents"},
        {"..\\..\\Windows\\evil", "..-..-Windows-evil"},
        {"../etc/passwd", "..-etc-passwd"},
        {"C:\\Temp\\x", "C_-Temp-x"},
        {"a*b?c\"d<e>f|g:h", "a_b_c'd'e'f_g_h"},
        {std::string("tab\there\r\nnul") + '\x01', "tab_here__nul_"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"name. . ", "name____"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"LPT1", "_LPT1"},
        {"COM9 ", "_COM9_"},
        {"CONSOLE", "CONSOLE"},
        {"COM10", "COM10"},
        {"COM\xB9", "_COM\xB9"},
        {"lpt\xB3.txt", "_lpt\xB3.txt"},
        {"Ünïcode ñame", "Ünïcode ñame"},
    };
    for (const Case& c : cases) {
        // Streaming the input labels a failure, because the loop shares one test name across every
        // case.
        EXPECT_EQ(CleanFileName(c.name), c.clean) << c.name;
        EXPECT_EQ(CleanFileName(c.clean), c.clean) << "cleaning twice changes nothing: " << c.name;
    }
}

TEST(CleanFileName, LongNamesAreCutAndStayClean) {
    // MaxCleanFileName - 1 x's followed by six more characters, so the cut falls just after the
    // dot.
    const std::string longName = std::string(MaxCleanFileName - 1, 'x') + ". tail";
    const std::string clean = CleanFileName(longName);
    EXPECT_EQ(clean.size(), MaxCleanFileName);
    // The cut keeps the x's and then the dot. A trailing dot becomes an underscore, as in the
    // table's "name. . " case, so the last character is an underscore.
    EXPECT_EQ(clean, std::string(MaxCleanFileName - 1, 'x') + "_");
    EXPECT_EQ(CleanFileName(clean), clean);
}
