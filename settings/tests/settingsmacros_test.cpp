/*
 * Checks ParseSettingsMacro, which turns one line into a SettingsMacro whose optional fields (file
 * to edit, file to print, message, started task) and Shutdown flag say what the line asks for.
 * Each test feeds lines and checks which fields are set and with what text.
 */
#include <gtest/gtest.h>

#include "settings/settingsmacros.h"

using namespace zv;

TEST(SettingsMacros, EachMacroAsTheLineGivesIt) {
    // The outer brackets go; the name is taken from the 11th character on, one short of the end.
    SettingsMacro m = ParseSettingsMacro("[[EDIT]  (\"C:\\task.zvt\")]");
    ASSERT_TRUE(m.EditFile);
    EXPECT_EQ(*m.EditFile, "C:\\task.zvt\"");
    EXPECT_FALSE(m.PrintFile);

    // The bracketed keyword matches in lower case too, unlike the keywords tested below.
    m = ParseSettingsMacro("[[print]  (\"C:\\task.zvt\")]");
    ASSERT_TRUE(m.PrintFile);
    EXPECT_EQ(*m.PrintFile, "C:\\task.zvt\"");

    m = ParseSettingsMacro("MESSAGE: Backup finished");
    ASSERT_TRUE(m.Message);
    EXPECT_EQ(*m.Message, "Backup finished");
    // A message line sets Message alone, leaving the other fields empty.
    EXPECT_FALSE(m.Shutdown || m.TaskStarted);

    m = ParseSettingsMacro("TASKSTART: Mail");
    ASSERT_TRUE(m.TaskStarted);
    EXPECT_EQ(*m.TaskStarted, "Mail");

    EXPECT_TRUE(ParseSettingsMacro("SHUTDOWN").Shutdown);
    // Text after SHUTDOWN does not stop the match.
    EXPECT_TRUE(ParseSettingsMacro("SHUTDOWN now").Shutdown);
}

// Each case checks all three fields. Matching is case-sensitive, and even a leading space makes
// the keyword miss.
TEST(SettingsMacros, KeywordsCountOnlyAtTheStartOfTheLine) {
    struct Case {
        const char* line;
        bool message, started, shutdown;
    } cases[] = {
        {"MESSAGE: server SHUTDOWN at 5", true, false, false},
        {"MESSAGE: TASKSTART: Mail", true, false, false},
        {"xxMESSAGE: later", false, false, false},
        {"Note: SHUTDOWN", false, false, false},
        {"message: lower case", false, false, false},
        {" TASKSTART: Mail", false, false, false},
    };
    for (const Case& c : cases) {
        const SettingsMacro m = ParseSettingsMacro(c.line);
        EXPECT_EQ(m.Message.has_value(), c.message) << c.line;
        EXPECT_EQ(m.TaskStarted.has_value(), c.started) << c.line;
        EXPECT_EQ(m.Shutdown, c.shutdown) << c.line;
    }
    // Once MESSAGE matches, the rest of the line is kept whole, keywords and all.
    EXPECT_EQ(*ParseSettingsMacro("MESSAGE: server SHUTDOWN at 5").Message, "server SHUTDOWN at 5");
}

// Each line here stops at or before where the name or text would begin, so no field gets set, not
// even an empty one.
TEST(SettingsMacros, LinesTooShortAskForNothing) {
    for (const char* line :
         {"[", "[]", "[[EDIT]]", "[[EDIT]  (]", "[[PRINT]   ]", "TASKSTART: ", "MESSAGE: ", "", "[[EDIT"}) {
        const SettingsMacro m = ParseSettingsMacro(line);
        EXPECT_FALSE(m.EditFile || m.PrintFile || m.TaskStarted || m.Message || m.Shutdown) << line;
    }
}
