/*
 * Checks that CanonicalTargetPath resolves a push target as Windows would, or refuses it with a
 * reason, and that ProtectedTargetReason then flags the resolved path. Resolving turns forward
 * slashes into backslashes, upper-cases the drive letter, folds doubled separators, drops "." and
 * ".." segments (".." cannot climb above the drive) and strips trailing dots and spaces, so
 * "C:\Program Files\Zentrova\Zentrova.exe .. " becomes ".\Zentrova.exe" and counts as protected.
 * Anything but a plain absolute drive path is refused, as are streams, device names, wildcards and
 * a bare root.
 */
#include <gtest/gtest.h>

#include <string>

#include "guardedwrite/targetpath.h"

using namespace zv;

TEST(PushTargets, TargetsAreResolvedAsWindowsWouldBeforeTheyAreChecked) {
    // The first list holds protected folders, covering everything beneath them; the second holds
    // single protected files. "ZentrovaOther" stays unprotected, so a folder matches only up to a
    // separator, and the lower-case and upper-case spellings show the match ignores case.
    const ProtectedPaths own{{"C:\\Program Files\\Zentrova"},
                             {"C:\\Users\\me\\Zentrova\\TASKS.ZVD", "C:\\Users\\me\\Zentrova\\TASKS.BAK",
                              "C:\\Users\\me\\Zentrova\\constants.ini"}};
    struct Case {
        const char* Target;
        const char* Resolved; // null: refused as it stands
        // Only read when Resolved is set; a refused target is never judged for protection.
        bool Protected;
    } cases[] = {
        {"C:\\Data\\report.xls", "C:\\Data\\report.xls", false},
        {"c:/data//report.xls", "C:\\data\\report.xls", false},
        {"C:\\Data\\.\\sub\\..\\report.xls", "C:\\Data\\report.xls", false},
        {"C:\\..\\..\\Data\\x.txt", "C:\\Data\\x.txt", false},
        {"C:\\Data\\COMMON.txt", "C:\\Data\\COMMON.txt", false},
        {"C:\\Program Files\\Zentrova\\Zentrova.exe", "C:\\Program Files\\Zentrova\\Zentrova.exe", true},
        {"C:\\Program Files\\Zentrova\\.\\Zentrova.exe", "C:\\Program Files\\Zentrova\\Zentrova.exe", true},
        {"C:\\Program Files\\Zentrova\\\\Zentrova.exe", "C:\\Program Files\\Zentrova\\Zentrova.exe", true},
        {"C:\\Program Files\\Zentrova\\Zentrova.exe.", "C:\\Program Files\\Zentrova\\Zentrova.exe", true},
        {"C:\\Program Files\\Zentrova\\Zentrova.exe .. ", "C:\\Program Files\\Zentrova\\Zentrova.exe", true},
        {"C:\\Data\\..\\Program Files\\ZENTROVA\\readme.txt", "C:\\Program Files\\ZENTROVA\\readme.txt", true},
        {"C:\\Program Files\\Zentrova", "C:\\Program Files\\Zentrova", true},
        {"C:\\Program Files\\Zentrova.\\Sub\\tool.exe", "C:\\Program Files\\Zentrova\\Sub\\tool.exe", true},
        {"C:\\Program Files\\ZentrovaOther\\x.exe", "C:\\Program Files\\ZentrovaOther\\x.exe", false},
        {"c:\\users\\me\\zentrova\\tasks.zvd", "C:\\users\\me\\zentrova\\tasks.zvd", true},
        {"C:\\Users\\me\\Zentrova\\TASKS.BAK.", "C:\\Users\\me\\Zentrova\\TASKS.BAK", true},
        {"C:\\Users\\me\\Zentrova\\constants.ini", "C:\\Users\\me\\Zentrova\\constants.ini", true},
        {"C:\\Users\\me\\Zentrova\\notes.txt", "C:\\Users\\me\\Zentrova\\notes.txt", false},
        {"\\\\server\\share\\x.txt", nullptr, false},
        {"\\\\.\\PhysicalDrive0", nullptr, false},
        {"\\\\?\\C:\\Program Files\\Zentrova\\Zentrova.exe", nullptr, false},
        {"//?/C:/x", nullptr, false},
        {"C:\\Data\\file.txt:stream", nullptr, false},
        {"C:\\Program Files\\Zentrova\\Zentrova.exe::$DATA", nullptr, false},
        {"Data\\relative.txt", nullptr, false},
        {"C:relative.txt", nullptr, false},
        {"\\Data\\rooted.txt", nullptr, false},
        {"C:\\Data\\nul.txt", nullptr, false},
        {"C:\\Data\\NUL .txt", nullptr, false},
        {"C:\\Data\\COM1", nullptr, false},
        {"C:\\Data\\COM\xB9", nullptr, false},
        {"C:\\Data\\LPT\xB2.txt", nullptr, false},
        {"C:\\Data\\lpt\xB3 .log", nullptr, false},
        {"C:\\CON\\x.txt", nullptr, false},
        {"C:\\Data\\a*b.txt", nullptr, false},
        {"C:\\Data\\...", nullptr, false},
        {"C:\\", nullptr, false},
        {"", nullptr, false},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto resolved = CanonicalTargetPath(c.Target, why);
        if (!c.Resolved) {
            EXPECT_FALSE(resolved) << c.Target;
            // A refusal must always carry a reason, never an empty one.
            EXPECT_FALSE(why.empty()) << c.Target;
            continue;
        }
        ASSERT_TRUE(resolved) << c.Target << ": " << why;
        EXPECT_EQ(*resolved, c.Resolved) << c.Target;
        // An empty reason means allowed, so it must be empty exactly when the case is not
        // protected.
        EXPECT_EQ(ProtectedTargetReason(*resolved, own).empty(), !c.Protected) << c.Target;
    }
}
