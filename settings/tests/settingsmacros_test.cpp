#include <gtest/gtest.h>

#include "settings/settingsmacros.h"

using namespace zv;

TEST(SettingsMacros, EachMacroAsTheLineGivesIt) {
    // The outer brackets go; the name is taken from the 11th character on, one short of the end.
    SettingsMacro m = ParseSettingsMacro("[[EDIT]  (\"C:\\task.zvt\")]");
    ASSERT_TRUE(m.EditFile);
    EXPECT_EQ(*m.EditFile, "C:\\task.zvt\"");
    EXPECT_FALSE(m.PrintFile);

    m = ParseSettingsMacro("[[print]  (\"C:\\task.zvt\")]");
    ASSERT_TRUE(m.PrintFile);
    EXPECT_EQ(*m.PrintFile, "C:\\task.zvt\"");

    m = ParseSettingsMacro("MESSAGE: Backup finished");
    ASSERT_TRUE(m.Message);
    EXPECT_EQ(*m.Message, "Backup finished");
    m = ParseSettingsMacro("xxMESSAGE: later"); // the prefix further on: from the 10th character
    ASSERT_TRUE(m.Message);
    EXPECT_EQ(*m.Message, ": later");

    m = ParseSettingsMacro("TASKSTART: Mail");
    ASSERT_TRUE(m.TaskStarted);
    EXPECT_EQ(*m.TaskStarted, "Mail");

    EXPECT_TRUE(ParseSettingsMacro("SHUTDOWN").Shutdown);
    m = ParseSettingsMacro("[[EDIT]]");
    EXPECT_TRUE(m.EditFile && m.EditFile->empty()); // too short: an empty name, no crash
    m = ParseSettingsMacro("[");
    EXPECT_FALSE(m.EditFile || m.Message || m.Shutdown);
}
