/*
 * Tests two launcher rules: how a task name is taken from the command line after the program path,
 * and that the service wait applies only while less than StartupPhaseMs has passed.
 */
#include <gtest/gtest.h>

#include "launcher/launchrequest.h"

using namespace zv::launcher;

TEST(LauncherCommandLine, TheTaskNameFollowsTheProgramPath) {
    struct Case {
        const char* commandLine;
        const char* name; // null: no name
    };
    // Surrounding quotes are dropped, spaces inside them kept, an unclosed quote runs to the end,
    // inner quotes stay, and an empty or missing name gives no value.
    const Case cases[] = {
        {"\"C:\\Program Files\\Zentrova\\Quorrin.exe\" \"Backup my files\"", "Backup my files"},
        {"Quorrin.exe \"Backup\"", "Backup"},
        {"Quorrin.exe Backup my files", "Backup my files"},
        {"Quorrin.exe   \"  padded  \"  ", "  padded  "},
        {"Quorrin.exe \"ends in a backslash\\\"", "ends in a backslash\\"},
        {"Quorrin.exe \"say \"hi\" now\"", "say \"hi\" now"},
        {"Quorrin.exe \"unclosed name", "unclosed name"},
        {"\"C:\\a b\\Quorrin.exe\"", nullptr},
        {"Quorrin.exe", nullptr},
        {"Quorrin.exe   ", nullptr},
        {"Quorrin.exe \"\"", nullptr},
        {"", nullptr},
        {"\"unclosed program path", nullptr},
    };
    for (const Case& c : cases) {
        const auto name = TaskNameFromCommandLine(c.commandLine);
        if (c.name) {
            EXPECT_EQ(name.value_or("<none>"), c.name) << c.commandLine;
        } else {
            EXPECT_FALSE(name.has_value()) << c.commandLine << " gave " << name.value_or("");
        }
    }
}

TEST(LauncherServiceWait, OnlyAShortcutStartedWithTheSessionWaitsForTheService) {
    EXPECT_EQ(ServiceWaitMs(0), StartupServiceWaitMs);
    EXPECT_EQ(ServiceWaitMs(StartupPhaseMs - 1), StartupServiceWaitMs);
    EXPECT_EQ(ServiceWaitMs(StartupPhaseMs), 0u);
    // Ten days, far past the start-up phase, also gives no wait.
    EXPECT_EQ(ServiceWaitMs(10ull * 24 * 3600 * 1000), 0u);
}
