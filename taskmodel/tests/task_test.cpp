/*
 * Tests ZVTask: the defaults of a new task, the text of its schedule, its conversion to lines by
 * ToText and back by FromText, its deployables, and its refusal of damaged text. FromText takes
 * the text, a file version that decides which blocks are read, and a flag that makes extracted
 * deployables take their remote path as their local path. A FromText that fails leaves the task as
 * it was. Line breaks inside single-line fields become spaces, so the line count never shifts.
 * ExpectSameFields is the field-by-field comparison that the round trip relies on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "taskmodel/task.h"
#include "testfiles.h"

using namespace zv;
using zvtest::At;

namespace {

// Dates are compared through DateTimeToFileText, whose text holds whole seconds only, so a
// difference below one second passes. Deployables are compared by their three strings.
void ExpectSameFields(const ZVTask& a, const ZVTask& b) {
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(DateTimeToFileText(a.StartTime), DateTimeToFileText(b.StartTime));
    EXPECT_EQ(a.Repeating, b.Repeating);
    EXPECT_EQ(a.Interval, b.Interval);
    EXPECT_EQ(a.IntervalUnit, b.IntervalUnit);
    EXPECT_EQ(a.Enabled, b.Enabled);
    EXPECT_EQ(a.Reserved28, b.Reserved28);
    EXPECT_EQ(a.LateFlags, b.LateFlags);
    EXPECT_EQ(DateTimeToFileText(a.EndTime), DateTimeToFileText(b.EndTime));
    EXPECT_EQ(a.Holding, b.Holding);
    EXPECT_EQ(a.TriggerFlags, b.TriggerFlags);
    EXPECT_EQ(a.Steps, b.Steps);
    EXPECT_EQ(a.DisabledSteps, b.DisabledSteps);
    EXPECT_EQ(a.Details, b.Details);
    EXPECT_EQ(a.EventFlags, b.EventFlags);
    EXPECT_EQ(a.HotKey, b.HotKey);
    EXPECT_EQ(a.WindowTitle, b.WindowTitle);
    EXPECT_EQ(a.IdleMinutes, b.IdleMinutes);
    EXPECT_EQ(a.LogonUserName, b.LogonUserName);
    EXPECT_EQ(a.AutoKeys, b.AutoKeys);
    EXPECT_EQ(a.EraseAutoKeys, b.EraseAutoKeys);
    EXPECT_EQ(a.PasswordEnabled, b.PasswordEnabled);
    EXPECT_EQ(a.Password, b.Password);
    EXPECT_EQ(a.AllowReadAccess, b.AllowReadAccess);
    EXPECT_EQ(a.ManualPassword, b.ManualPassword);
    EXPECT_EQ(a.Reserved110, b.Reserved110);
    EXPECT_EQ(a.Options, b.Options);
    ASSERT_EQ(a.Deployables.size(), b.Deployables.size());
    for (size_t i = 0; i < a.Deployables.size(); ++i) {
        EXPECT_EQ(a.Deployables[i]->Name, b.Deployables[i]->Name);
        EXPECT_EQ(a.Deployables[i]->LocalPath, b.Deployables[i]->LocalPath);
        EXPECT_EQ(a.Deployables[i]->RemotePath, b.Deployables[i]->RemotePath);
    }
}

} // namespace

TEST(Task, NewTaskHasTheDefaults) {
    const TDateTime before = Now();
    ZVTask t;
    const TDateTime after = Now();
    // A new task has LateFlags 9, allows read access, starts at the moment it is constructed, has
    // no end time (0.0), and has a deployable block of just its count line.
    EXPECT_EQ(t.LateFlags, 9);
    EXPECT_TRUE(t.AllowReadAccess);
    EXPECT_GE(t.StartTime, before);
    EXPECT_LE(t.StartTime, after);
    EXPECT_EQ(t.EndTime, 0.0);
    EXPECT_EQ(t.GetDeployablesText(), "0\r\n");
    EXPECT_FALSE(t.Running);
    EXPECT_EQ(t.Options, 0);
}

// Repeating 0 gives Once whatever the interval. An interval of 0 or 1 drops the number for a known
// unit (Every hour). Units 5 and 6 read weekend and bi-week, and weekend takes no plural. The
// unknown units 11 and -1 leave the unit name empty after the number, even for an interval of 1.
TEST(Task, ScheduleText) {
    struct Case {
        int repeating, interval, unit;
        const char* text;
    } cases[] = {
        {0, 5, 3, "Once"},         {1, 3, 1, "Every 3 hours"},   {1, 0, 1, "Every hour"},
        {1, 1, 1, "Every hour"},   {1, 2, 5, "Every 2 weekend"}, {1, 1, 6, "Every bi-week"},
        {1, 4, 6, "Every 4 bi-weeks"}, {1, 1, 10, "Every second"}, {1, 12, 8, "Every 12 quarters"},
        {1, 3, 11, "Every 3 "},    {1, 1, -1, "Every 1 "},
    };
    for (const auto& c : cases) {
        ZVTask t;
        t.Repeating = c.repeating;
        t.Interval = c.interval;
        t.IntervalUnit = c.unit;
        EXPECT_EQ(t.GetScheduleText(), c.text);
    }
}

TEST(Task, TextRoundTripKeepsEveryFieldButRunningAndMilliseconds) {
    ZVTaskList list;
    zvtest::FillSampleList(list);
    ZVTask* source = list.GetTask(0);
    // TDateTime counts days, so 0.25 / 86400 adds 250 ms, which the whole-second text drops.
    source->StartTime += 0.25 / 86400; // 250 ms, lost in the text
    ZVTask copy;
    // Version 4 without extraction reads every block and keeps the deployable paths as written.
    ASSERT_TRUE(copy.FromText(source->ToText(), 4, false));
    ExpectSameFields(*source, copy);
    // The copy comes back running and a quarter second off, the two differences ExpectSameFields
    // does not see. The three counts are set from the lines read.
    EXPECT_TRUE(copy.Running);
    EXPECT_NE(copy.StartTime, source->StartTime);
    EXPECT_EQ(copy.StepCount, 3);
    EXPECT_EQ(copy.DisabledStepCount, 1);
    EXPECT_EQ(copy.DetailsLineCount, 3);
}

TEST(Task, TextHoldsThePasswordInPlainText) {
    ZVTask t;
    t.Password = "pw";
    const TStrings lines = SplitLines(t.ToText());
    // name, start, 3 schedule, enabled, reserved, late, running, holding, 0 steps, 0 disabled,
    // triggers, 0 details, events, hot key, title, password enabled, password (line 18)
    ASSERT_GT(lines.size(), 20u);
    // ToText writes the password as given, not in a coded form.
    EXPECT_EQ(lines[18], "pw");
}

TEST(Task, ExtractedDeployablesTakeTheirRemotePath) {
    ZVTask source;
    ZVDeployable* d = source.AddDeployable();
    d->Name = "a";
    d->LocalPath = "C:\\here\\a.txt";
    d->RemotePath = "%TEMP%\\a.txt";
    ZVTask target;
    // With extraction on, the deployable that is read takes its remote path as its local path too.
    ASSERT_TRUE(target.FromText(source.ToText(), 4, true));
    ASSERT_EQ(target.Deployables.size(), 1u);
    EXPECT_EQ(target.Deployables[0]->LocalPath, "%TEMP%\\a.txt");
    EXPECT_EQ(target.Deployables[0]->RemotePath, "%TEMP%\\a.txt");
}

TEST(Task, DeployableBlockIsReadFromVersionThreeOnly) {
    ZVTask withTwo;
    withTwo.AddDeployable()->Name = "x";
    withTwo.AddDeployable()->Name = "y";
    ZVTask none;
    const std::string text = none.ToText(); // block "0"

    ZVTask v2;
    v2.AddDeployable()->Name = "keep";
    // With version 2 the deployable block is not read, so the task keeps its own deployable
    // although the text holds two, and the extra lines do not make the read fail.
    ASSERT_TRUE(v2.FromText(withTwo.ToText(), 2, false));
    ASSERT_EQ(v2.Deployables.size(), 1u);
    EXPECT_EQ(v2.Deployables[0]->Name, "keep");

    ZVTask v4;
    v4.AddDeployable()->Name = "gone";
    // From version 3 on, the block replaces what the task held, and a count of 0 empties it.
    ASSERT_TRUE(v4.FromText(text, 4, false));
    EXPECT_TRUE(v4.Deployables.empty());
}

TEST(Task, DeployableOperations) {
    ZVTask t;
    t.AddDeployable()->Name = "file";
    t.AddDeployable()->Name = "other";
    // Names are matched case-sensitively.
    EXPECT_EQ(t.FindDeployable("File"), nullptr);
    EXPECT_NE(t.FindDeployable("file"), nullptr);
    TStrings names;
    t.GetDeployableNames(names);
    EXPECT_EQ(names, (TStrings{"file", "other"}));
    // SetDeployables reads name, local path and remote path in groups of three and returns how
    // many records it made. An empty list clears the deployables and returns -1.
    EXPECT_EQ(t.SetDeployables({"n", "l", "r"}), 1);
    ASSERT_EQ(t.Deployables.size(), 1u);
    TStrings all;
    t.GetDeployables(all);
    EXPECT_EQ(all, (TStrings{"n", "l", "r"}));
    EXPECT_EQ(t.GetDeployablesText(), "1\r\nn\r\nl\r\nr\r\n");
    EXPECT_EQ(t.SetDeployables({}), -1);
    EXPECT_TRUE(t.Deployables.empty());
    // An incomplete group of lines makes no record.
    EXPECT_EQ(t.SetDeployables({"a", "b", "c", "d"}), 1);
}

TEST(Task, DamagedTextIsRefusedAndLeavesTheTaskAsItWas) {
    ZVTaskList list;
    zvtest::FillSampleList(list);
    const std::string good = list.GetTask(0)->ToText();
    TStrings lines = SplitLines(good);

    struct Case {
        const char* what;
        TStrings text;
    };
    std::vector<Case> cases;
    // Twelve lines stop inside the base group of fields.
    cases.push_back({"short", TStrings(lines.begin(), lines.begin() + 12)});
    TStrings badNumber = lines;
    badNumber[2] = "x";
    cases.push_back({"number", badNumber});
    TStrings hugeCount = lines;
    // Both an oversized and a negative step count are refused.
    hugeCount[10] = "100000";
    cases.push_back({"count", hugeCount});
    TStrings negativeCount = lines;
    negativeCount[10] = "-1";
    cases.push_back({"negative count", negativeCount});
    TStrings badDate = lines;
    // Month 13, day 45 is not a date.
    badDate[1] = "13/45/2024 1:0:0 AM";
    cases.push_back({"date", badDate});
    TStrings badDeployables = lines;
    // The fourth line from the end is the deployable count, because the sample's first task ends
    // with one deployable of three lines. A count of 7 asks for more lines than remain.
    badDeployables[badDeployables.size() - 4] = "7";
    cases.push_back({"deployable count", badDeployables});

    for (const auto& c : cases) {
        ZVTask t;
        t.Name = "unchanged";
        t.Steps = {"REM: \"x\""};
        // The task must come out untouched, so no field may be assigned before the whole text has
        // proved readable.
        EXPECT_FALSE(t.FromText(JoinLines(c.text), 4, false)) << c.what;
        EXPECT_EQ(t.Name, "unchanged") << c.what;
        EXPECT_EQ(t.Steps, TStrings{"REM: \"x\""}) << c.what;
    }
}

TEST(Task, StartDateFallsBackToTheLocaleForm) {
    ZVTask source;
    TStrings lines = SplitLines(source.ToText());
    // A start in the form 06/09/1999 15:05:07, with leading zeros and a 24-hour clock, still
    // reads. 06 is taken as the month, which gives 6/9/1999 3:5:7 PM.
    lines[1] = "06/09/1999 15:05:07";
    ZVTask t;
    ASSERT_TRUE(t.FromText(JoinLines(lines), 4, false));
    EXPECT_EQ(DateTimeToFileText(t.StartTime), "6/9/1999 3:5:7 PM");
}

TEST(Task, LineBreaksNeverShiftTheText) {
    ZVTask t;
    t.Name = "two\r\nlines";
    t.Steps = {"REM: \"a\nb\""};
    t.Details = {"first\r\nsecond"};
    t.HotKey = "x\r";
    ZVTask back;
    ASSERT_TRUE(back.FromText(t.ToText(), 4, false));
    // Each CR and each LF in a single-line field becomes a space, so CR LF gives two spaces. A
    // Details line holding CR LF becomes two Details lines instead.
    EXPECT_EQ(back.Name, "two  lines");
    EXPECT_EQ(back.Steps, TStrings{"REM: \"a b\""});
    EXPECT_EQ(back.Details, (TStrings{"first", "second"}));
    EXPECT_EQ(back.HotKey, "x ");
}
