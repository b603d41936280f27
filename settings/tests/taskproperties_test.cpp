/*
 * Tests the logic of the task properties dialog without its window. LoadProperties or
 * OpenProperties turns a ZVTask into PropertiesValues, and LoadTriggerValues fills the trigger
 * page. Trigger rows, hot key and window title are written back only after that page was loaded.
 * ValidateProperties lists problems, WritePropertiesInto writes the values into a task, and
 * SettleNextRun decides the next run at OK. The fixture runs SaveProperties through a
 * TZVTaskController on a real task file, with fakes for the list rows, the host's prompts and
 * messages, and the service link. The usual order is load, optionally load triggers, change,
 * validate, then write and settle.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "base/fileio.h"
#include "settings/propertiestexts.h"
#include "settings/settingstexts.h"
#include "settings/taskproperties.h"
#include "settings/tests/fakes.h"
#include "taskmodel/messages.h"

using namespace zv;
using namespace zvtest;

namespace {

// Builds a TDateTime from calendar parts, with milliseconds defaulting to 0.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return *TryEncodeDateTime({y, mo, d, h, mi, s, ms});
}

// A task with every field away from its default.
void FillEverything(ZVTask& t) {
    t.Name = "Nightly";
    t.StartTime = At(2026, 3, 4, 22, 15, 30);
    t.EndTime = At(2026, 9, 1, 6, 0, 5);
    t.Repeating = 1;
    t.Interval = 3;
    t.IntervalUnit = iuMonth;
    t.Enabled = true;
    t.LateFlags = lfPrompt | lfDisableInstead | lfEndTimeInForce;
    t.TriggerFlags =
        tfSchedule | tfSystemEvents | tfWindow | tfHotKey | tfIdle | tfServiceStart | tfAutoKeys | tfPartialTitle;
    t.Steps = {"SEND: 0,\"0\",abc", "PAUSE: 1 seconds"};
    t.StepCount = 2;
    t.DisabledSteps = {"1"};
    t.DisabledStepCount = 1;
    t.Details = {"first", "second"};
    t.DetailsLineCount = 2;
    t.EventFlags = 0xFF;
    t.HotKey = "%&home";
    t.WindowTitle = "Untitled - Notepad";
    t.IdleMinutes = 45;
    t.LogonUserName = "operator";
    t.AutoKeys = "zvgo";
    t.EraseAutoKeys = true;
    t.PasswordEnabled = true;
    t.Password = "pw";
    t.AllowReadAccess = false;
    t.ManualPassword = true;
    // Unnamed option bits are set as well, so the round trip proves that bits the dialog has no
    // control for survive a save.
    t.Options = opRunAlone | opWaitForOthers | opNotOnBatteries | opDeleteWhenFinished | (1 << 8) | (1 << 12) |
                (1 << 15) | (1 << 25) | (1 << 27) | (1 << 30);
    // One deployable, so the round trip also covers DeployablesFromRows.
    ZVDeployable* d = t.AddDeployable();
    d->Name = "DATA";
    d->LocalPath = "C:\\in\\data.csv";
    d->RemotePath = "%ZVPROGDIR%\\data.csv";
}

// Values as the dialog holds them after its trigger page was visited, opened at a fixed time of
// 10:00.
PropertiesValues Opened(const ZVTask& task, TDateTime now = At(2026, 12, 12, 10, 0, 0)) {
    PropertiesValues v = LoadProperties(task, now);
    LoadTriggerValues(task, v);
    return v;
}

// What the dialog opened with, as it fills its trigger page at the first visit.
PropertiesOpening Opening(const ZVTask& task, TDateTime now = At(2026, 12, 12, 10, 0, 0)) {
    // OpenProperties keeps, beside Values, what the task looked like at opening; SettleNextRun
    // compares against that state at OK.
    PropertiesOpening opening = OpenProperties(task, now);
    LoadTriggerValues(task, opening.Values);
    return opening;
}

} // namespace

// OK writes the next run only when the user changed what decides it. Opened at 10:00 on a task
// every 15 minutes due at 10:05 (late runs start at once), OK at 10:07:30; meanwhile the service
// may have run the task and moved it on (to 10:20) or, for a task that runs once, disabled it.
TEST(TaskProperties, OkMovesTheNextRunOnlyForAChangeOfWhatDecidesIt) {
    const TDateTime opened = At(2026, 12, 12, 10, 0, 0), ok = At(2026, 12, 12, 10, 7, 30);
    // task sets up the task before opening, service changes the file's copy while the dialog is
    // open, and user edits the dialog's values; next and enabled are what must be saved.
    struct Case {
        const char* what;
        std::function<void(ZVTask&)> task;        // the task as the dialog opened it
        std::function<void(ZVTask&)> service;     // what the service did to the file meanwhile
        std::function<void(PropertiesValues&)> user;
        TDateTime next;
        bool enabled;
    };
    const auto every = [](int n, int32_t unit, TDateTime start) {
        return [=](ZVTask& t) {
            t.Repeating = 1;
            t.Interval = n;
            t.IntervalUnit = unit;
            t.StartTime = start;
        };
    };
    const auto ranTo = [](TDateTime next) { return [=](ZVTask& t) { t.StartTime = next; }; };
    const auto ranOnce = [](ZVTask& t) { t.Enabled = false; };
    // A generic no-op that fits as a task, service or user step.
    const auto nothing = [](auto&) {};
    // Division is the schedule item index: 1 minutes, 3 days, 6 months and 7 quarters, as in the
    // unit table test below.
    const auto frequency = [](int n, int division) {
        return [=](PropertiesValues& v) {
            v.Every = true;
            v.Scalar = std::to_string(n);
            v.Division = division;
        };
    };
    // Sets both pickers, because the saved start takes its date from LaunchDate and its time from
    // LaunchTime.
    const auto launch = [](TDateTime at) { return [=](PropertiesValues& v) { v.LaunchDate = v.LaunchTime = at; }; };
    const TDateTime t1005 = At(2026, 12, 12, 10, 5, 0), t1020 = At(2026, 12, 12, 10, 20, 0);
    // Worked examples with OK at 10:07:30: a typed launch of 10:03 on a 15-minute task gives 10:18
    // (10:03 plus 15 minutes), and the same launch for a task run once gives 10:03 the next day. A
    // launch of 9:00, already past at opening, is kept as it is.
    const Case cases[] = {
        {"nothing changed after a run passed", every(15, iuMinute, t1005), ranTo(t1020), nothing, t1020, true},
        {"nothing changed before the run", every(15, iuMinute, t1005), nothing, nothing, t1005, true},
        {"nothing changed after the one run of a task run once", nothing, ranOnce, nothing, t1005, false},
        {"only the details changed", every(15, iuMinute, t1005), ranTo(t1020),
         [](PropertiesValues& v) { v.Details = {"new"}; }, t1020, true},
        {"15 minutes to 1 minute", every(15, iuMinute, t1005), ranTo(t1020), frequency(1, 1),
         At(2026, 12, 12, 10, 8, 0), true},
        {"1 minute to 15 minutes", every(1, iuMinute, At(2026, 12, 12, 10, 1, 0)), ranTo(At(2026, 12, 12, 10, 8, 0)),
         frequency(15, 1), At(2026, 12, 12, 10, 22, 0), true},
        {"every day to every 2 days", every(1, iuDay, At(2026, 12, 13, 9, 0, 0)), nothing, frequency(2, 3),
         At(2026, 12, 14, 9, 0, 0), true},
        {"months to quarters", every(1, iuMonth, At(2026, 12, 31, 9, 0, 0)), nothing, frequency(1, 7),
         At(2027, 2, 28, 9, 0, 0), true},
        {"every to once keeps the next run", every(15, iuMinute, t1005), ranTo(t1020),
         [](PropertiesValues& v) { v.Every = false; }, t1020, true},
        {"a first start still to come opens the new schedule", every(1, iuDay, At(2026, 12, 20, 9, 0, 0)), nothing,
         frequency(2, 3), At(2026, 12, 20, 9, 0, 0), true},
        {"a launch time typed for later", every(15, iuMinute, t1005), ranTo(t1020),
         launch(At(2026, 12, 12, 11, 0, 0)), At(2026, 12, 12, 11, 0, 0), true},
        {"a launch time typed before the opening is a missed run", every(15, iuMinute, t1005), ranTo(t1020),
         launch(At(2026, 12, 12, 9, 0, 0)), At(2026, 12, 12, 9, 0, 0), true},
        {"a launch time that passed while open moves on", every(15, iuMinute, t1005), ranTo(t1020),
         launch(At(2026, 12, 12, 10, 3, 0)), At(2026, 12, 12, 10, 18, 0), true},
        {"a launch time for once that passed while open moves a day", every(15, iuMinute, t1005), nothing,
         [&](PropertiesValues& v) { v.Every = false, launch(At(2026, 12, 12, 10, 3, 0))(v); },
         At(2026, 12, 13, 10, 3, 0), true},
        {"disabled by the user", every(15, iuMinute, t1005), ranTo(t1020),
         [](PropertiesValues& v) { v.DisableTask = true; }, t1020, false},
        {"the schedule ticked on starts at its next time", [](ZVTask& t) { t.TriggerFlags = tfSystemEvents; },
         nothing, [&](PropertiesValues& v) { v.Rows[trSchedule] = true, frequency(15, 1)(v); },
         At(2026, 12, 12, 10, 15, 0), true},
    };
    // Each case starts from a one-time task due at 10:05 that runs at once when late and
    // reschedules from its set time; c.task changes this where needed.
    for (const Case& c : cases) {
        ZVTask task;
        task.Name = "Tick";
        task.Enabled = true;
        task.TriggerFlags = tfSchedule | tfSystemEvents;
        task.LateFlags = lfRunImmediately | lfRescheduleFromSetTime;
        task.Repeating = 0;
        task.StartTime = t1005;
        c.task(task);
        const PropertiesOpening opening = Opening(task, opened);
        ZVTask file; // the file's task at OK
        // file is the file's copy of the task at opening, which the service may then change behind
        // the dialog.
        ZVTaskList::CopyTask(task, file, false);
        c.service(file);
        PropertiesValues values = opening.Values;
        c.user(values);
        ZVTask saved;
        // The save starts from the file's current task and lays the user's values over it, so the
        // service's changes survive unless SettleNextRun replaces them.
        ZVTaskList::CopyTask(file, saved, false);
        WritePropertiesInto(values, saved);
        SettleNextRun(saved, file, values, opening, ok);
        // Start times are compared as file text.
        EXPECT_EQ(DateTimeToFileText(saved.StartTime), DateTimeToFileText(c.next)) << c.what;
        EXPECT_EQ(saved.Enabled, c.enabled) << c.what;
    }
}

TEST(TaskProperties, EveryFieldGoesToItsControlAndBackUnchanged) {
    ZVTask original;
    FillEverything(original);
    const PropertiesValues v = Opened(original);
    EXPECT_EQ(v.Division, 6); // "Months"
    EXPECT_EQ(v.Scalar, "3");
    // WhenToRun 2 comes from lfPrompt and Rescheduling 2 from lfDisableInstead, and ccLater from
    // opWaitForOthers, matching the late-flag and option tests below.
    EXPECT_EQ(v.WhenToRun, 2);
    EXPECT_EQ(v.Rescheduling, 2);
    EXPECT_TRUE(v.EndingOn);
    EXPECT_EQ(v.Conflict, ccLater);
    // "%&home" carries Ctrl and Shift marks, shown in the class library's order.
    EXPECT_EQ(forms::ShortCutToText(v.HotKey), "Shift+Ctrl+Home");
    EXPECT_EQ(v.IdleTime, "45");

    // Triggers, hot key, window title, password, options and deployables are cleared first, so
    // equal text proves that WritePropertiesInto and DeployablesFromRows restore each of them from
    // the values.
    ZVTask written;
    CopyTaskFields(original, written);
    written.TriggerFlags = written.EventFlags = 0;
    written.HotKey = written.WindowTitle = written.Password = "";
    written.Options = 0;
    written.ResetDeployables();
    DeployablesFromRows(v.Deployables, written);
    WritePropertiesInto(v, written);
    // ToText covers every field at once.
    EXPECT_EQ(written.ToText(), original.ToText());
}

TEST(TaskProperties, ScheduleUnitsMapToTheirItemsBothWays) {
    struct Case {
        int32_t unit;
        int item;
        int32_t written;
        bool showsDays;
    };
    // Weekday and weekend units open on the weeks item and write back as iuWeek; only the two week
    // items show the day boxes.
    const Case cases[] = {
        {iuSecond, 0, iuSecond, false},   {iuMinute, 1, iuMinute, false}, {iuHour, 2, iuHour, false},
        {iuDay, 3, iuDay, false},         {iuWeek, 4, iuWeek, true},      {iuWeekday, 4, iuWeek, true},
        {iuWeekend, 4, iuWeek, true},     {iuBiWeek, 5, iuBiWeek, true},  {iuMonth, 6, iuMonth, false},
        {iuQuarter, 7, iuQuarter, false}, {iuYear, 8, iuYear, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(UnitToDivision(c.unit), c.item);
        EXPECT_EQ(DivisionToUnit(c.item), c.written);
        EXPECT_EQ(DivisionShowsDays(c.item), c.showsDays);
    }
    // Unit 11 is outside the table, so there is no item, and DivisionShowsDays gives no answer for
    // -1.
    EXPECT_EQ(UnitToDivision(11), -1);
    EXPECT_EQ(DivisionShowsDays(-1), std::nullopt); // no item: the tab stays as it is

    // An unknown unit keeps the design item and is not overwritten by a save.
    ZVTask odd;
    odd.Repeating = 1;
    odd.Interval = 2;
    odd.IntervalUnit = 11;
    // An unknown unit opens on the design item 1; with Division -1 the write leaves the stored
    // unit at 11.
    PropertiesValues v = LoadProperties(odd, Now());
    EXPECT_EQ(v.Division, 1);
    v.Division = -1;
    WritePropertiesInto(v, odd);
    EXPECT_EQ(odd.IntervalUnit, 11);
}

TEST(TaskProperties, WeekdayAndWeekendUnitsOpenAsWeeksWithTheirDaysAndSaveAsWeeks) {
    struct Case {
        int32_t unit;
        DayBoxes days; // Sunday first
        int32_t options;
    };
    // The day option bits run from 128 for Sunday, doubling for each day up to 8192 for Saturday.
    const Case cases[] = {
        {iuWeekday, {false, true, true, true, true, true, false}, 256 | 512 | 1024 | 2048 | 4096},
        {iuWeekend, {true, false, false, false, false, false, true}, 128 | 8192},
    };
    for (const Case& c : cases) {
        ZVTask task;
        task.Repeating = 1;
        task.Interval = 2;
        task.IntervalUnit = c.unit;
        task.Options = 0x7F << 7; // every day: ignored for these units
        PropertiesValues v = LoadProperties(task, Now());
        EXPECT_EQ(v.Division, DivisionWeeks);
        EXPECT_EQ(v.Scalar, "2");
        EXPECT_EQ(v.Days, c.days);
        WritePropertiesInto(v, task);
        EXPECT_EQ(task.IntervalUnit, iuWeek);
        // None of the three conflict bits is loaded, so the save adds opInterruptOthers, as the
        // option test shows for an empty set.
        EXPECT_EQ(task.Options, opInterruptOthers | c.options);
    }
}

TEST(TaskProperties, LateFlagsLoadWithTheLastSetBitWinningAndSaveOneOfEach) {
    struct Case {
        int32_t flags;
        int when, reschedule;
        bool endOn;
        int32_t saved;
    };
    // Each group keeps one choice and the save writes exactly one bit per group. For example, the
    // third case drops run-immediately and reschedule-from-set-time, saving only 4 + 32. With
    // nothing set, the first items are chosen and saved as 9.
    const Case cases[] = {
        {lfRunImmediately | lfRescheduleFromSetTime, 0, 0, false, 9},
        {lfDontRun | lfRescheduleFromLaunch | lfEndTimeInForce, 1, 1, true, 2 + 16 + 64},
        {lfRunImmediately | lfPrompt | lfRescheduleFromSetTime | lfDisableInstead, 2, 2, false, 4 + 32},
        {0, 0, 0, false, 9}, // nothing set: the design items
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ZVTask task;
        task.LateFlags = c.flags;
        const PropertiesValues v = LoadProperties(task, Now());
        EXPECT_EQ(v.WhenToRun, c.when);
        EXPECT_EQ(v.Rescheduling, c.reschedule);
        EXPECT_EQ(v.EndingOn, c.endOn);
        WritePropertiesInto(v, task);
        EXPECT_EQ(task.LateFlags, c.saved);
    }
}

TEST(TaskProperties, EachTriggerRowStandsForOneBit) {
    for (int r = 0; r < TriggerRowCount; ++r) {
        SCOPED_TRACE(TriggerRows()[r].Caption);
        const TriggerRowInfo& row = TriggerRows()[r];
        ZVTask task;
        (row.EventBit ? task.EventFlags : task.TriggerFlags) = row.Bit;
        PropertiesValues v = Opened(task);
        for (int other = 0; other < TriggerRowCount; ++other)
            EXPECT_EQ(v.Rows[other], other == r) << other;
        WritePropertiesInto(v, task);
        // A save after the trigger page was visited always adds tfSystemEvents to TriggerFlags.
        EXPECT_EQ(task.TriggerFlags, tfSystemEvents | (row.EventBit ? 0 : row.Bit));
        EXPECT_EQ(task.EventFlags, row.EventBit ? row.Bit : 0);
    }
    // The fixed captions and the rows that have their own options.
    EXPECT_STREQ(TriggerRows()[trAutoKeys].Caption, "\"AutoKeys\"");
    EXPECT_STREQ(TriggerRows()[trSpoolerChange].RunWhen, "a print job is added / removed");
    int withOptions = 0;
    for (const auto& row : TriggerRows())
        withOptions += row.HasOptions;
    // The number of rows that open an options panel is fixed at six.
    EXPECT_EQ(withOptions, 6);
}

TEST(TaskProperties, TriggerSettingsStayUntilTheTriggerPageWasVisited) {
    ZVTask task;
    FillEverything(task);
    task.TriggerFlags = tfHotKey | tfWindow; // no system-events bit, which a visited page adds
    PropertiesValues v = LoadProperties(task, Now());
    v.IdleTime = "7";
    v.AutoKeys = "new";
    v.LogonUserName = "other";
    v.WindowTitle = "changed";
    // The page was never loaded, so trigger flags, event flags, hot key and window title stay as
    // stored. Idle minutes, typed keys and logon user are written anyway.
    WritePropertiesInto(v, task);
    EXPECT_EQ(task.TriggerFlags, tfHotKey | tfWindow);
    EXPECT_EQ(task.EventFlags, 0xFF);
    EXPECT_EQ(task.HotKey, "%&home");
    EXPECT_EQ(task.WindowTitle, "Untitled - Notepad");
    EXPECT_EQ(task.IdleMinutes, 7);
    EXPECT_EQ(task.AutoKeys, "new");
    EXPECT_EQ(task.LogonUserName, "other");

    // Visited with the hot-key row cleared: the stored hot key stays.
    LoadTriggerValues(task, v);
    v.Rows[trHotkey] = false;
    v.HotKey = {'B', false, true, false};
    WritePropertiesInto(v, task);
    EXPECT_EQ(task.HotKey, "%&home");
    EXPECT_EQ(task.WindowTitle, "changed");
}

TEST(TaskProperties, HotKeysAreStoredAsModifierMarksAndTheLowerCaseKeyName) {
    struct Case {
        const char* display;
        const char* stored;
    };
    // Stored order is '%' Ctrl, '^' Alt, '&' Shift, then the key name in lower case.
    const Case cases[] = {{"Ctrl+Alt+F5", "%^f5"}, {"Shift+Home", "&home"}, {"F7", "f7"},
                          {"Ctrl+Home", "%home"},  {"Alt+A", "^a"},         {"Shift+Ctrl+Alt+PgDn", "%^&pgdn"}};
    for (const Case& c : cases)
        EXPECT_EQ(BuildHotKeyText(c.display), c.stored) << c.display;

    // Round trip through the box, which shows the class library's shortcut.
    for (const char* stored : {"%^f5", "&home", "^a", "%f12", "%^&ins"}) {
        auto shortcut = HotKeyShortCut(stored);
        ASSERT_TRUE(shortcut) << stored;
        // Only the first characters, as many as the stored text has, are compared after the round
        // trip.
        EXPECT_EQ(BuildHotKeyText(forms::ShortCutToText(*shortcut)).substr(0, std::string(stored).size()), stored);
    }
    // A hot key naming no usable key leaves the box at its design value Alt+A.
    ZVTask task;
    task.TriggerFlags = tfHotKey;
    // A Ctrl mark with no key name cannot be turned into a shortcut.
    task.HotKey = "%";
    const PropertiesValues v = Opened(task);
    EXPECT_EQ(forms::ShortCutToText(v.HotKey), "Alt+A");
}

TEST(TaskProperties, OptionBitsFollowTheirControls) {
    struct Case {
        int32_t loaded;
        bool runAlone;
        int conflict;
        int32_t saved;
    };
    // The conflict choice reads three bits: none gives ccInterrupt and is saved as
    // opInterruptOthers. Interrupt and wait together read as ccLater and save only the wait bit.
    // Power, battery, delete and unnamed bits pass through unchanged.
    const Case cases[] = {
        {0, false, ccInterrupt, opInterruptOthers}, // none of the three: interrupt
        {opRunAlone | opSkipWhenOthersRun, true, ccReschedule, opRunAlone | opSkipWhenOthersRun},
        {opWaitForOthers, false, ccLater, opWaitForOthers}, // written without run-alone too
        {opInterruptOthers | opWaitForOthers, false, ccLater, opWaitForOthers},
        {opNotOnPowerManagement | opNotOnBatteries | opDeleteWhenFinished, false, ccInterrupt,
         opInterruptOthers | opNotOnPowerManagement | opNotOnBatteries | opDeleteWhenFinished},
        {1 << 14 | 1 << 26 | 1 << 30, false, ccInterrupt, opInterruptOthers | 1 << 14 | 1 << 26 | 1 << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        ZVTask task;
        task.Options = c.loaded;
        PropertiesValues v = LoadProperties(task, Now());
        EXPECT_EQ(v.RunAlone, c.runAlone);
        EXPECT_EQ(v.Conflict, c.conflict);
        WritePropertiesInto(v, task);
        EXPECT_EQ(task.Options, c.saved);
    }
}

TEST(TaskProperties, DaysMenuTicksItsDays) {
    EXPECT_EQ(ApplyDaysMenu(dmAll), (DayBoxes{true, true, true, true, true, true, true}));
    EXPECT_EQ(ApplyDaysMenu(dmNone), (DayBoxes{}));
    EXPECT_EQ(ApplyDaysMenu(dmWeekdays), (DayBoxes{false, true, true, true, true, true, false}));
    EXPECT_EQ(ApplyDaysMenu(dmWeekends), (DayBoxes{true, false, false, false, false, false, true}));
}

// With no schedule flags, the opening time becomes the start with its milliseconds dropped, and
// the end is exactly one week later with the end-time flag cleared.
TEST(TaskProperties, ATaskWithoutScheduleSavesTheOpeningTimeAndAWeekLater) {
    ZVTask task;
    task.StartTime = At(2001, 1, 1, 1, 1, 1);
    const TDateTime opened = At(2026, 12, 12, 14, 5, 9, 750);
    PropertiesValues v = LoadProperties(task, opened);
    WritePropertiesInto(v, task);
    EXPECT_EQ(task.StartTime, At(2026, 12, 12, 14, 5, 9)); // milliseconds dropped
    EXPECT_EQ(task.EndTime, At(2026, 12, 19, 14, 5, 9));
    EXPECT_EQ(task.LateFlags & lfEndTimeInForce, 0);

    // Date and time come from their own pickers.
    v.LaunchDate = At(2027, 2, 3, 23, 59, 59);
    v.LaunchTime = At(1999, 1, 1, 7, 8, 9);
    WritePropertiesInto(v, task);
    EXPECT_EQ(task.StartTime, At(2027, 2, 3, 7, 8, 9));
}

TEST(TaskProperties, OnceKeepsTheIntervalAndEmptyNumberBoxesWriteZero) {
    ZVTask task;
    task.Repeating = 1;
    task.Interval = 5;
    task.IntervalUnit = iuHour;
    task.IdleMinutes = 12;
    PropertiesValues v = LoadProperties(task, Now());
    // Switching to once keeps the stored interval and unit; empty boxes that are not in use pass
    // validation and write 0.
    v.Every = false;
    v.Scalar = "";
    v.IdleTime = "";
    EXPECT_TRUE(ValidateProperties(v, task.Name, nullptr).empty());
    WritePropertiesInto(v, task);
    EXPECT_EQ(task.Repeating, 0);
    EXPECT_EQ(task.Interval, 5);
    EXPECT_EQ(task.IntervalUnit, iuHour);
    EXPECT_EQ(task.IdleMinutes, 0);
}

TEST(TaskProperties, ChecksGiveTheirMessagesRowsAndFocus) {
    struct Case {
        const char* what;
        std::function<void(PropertiesValues&)> change;
        std::vector<std::pair<std::string, int>> problems; // title, row
    };
    const auto tick = [](int row) { return [row](PropertiesValues& v) { v.Rows[row] = true; }; };
    // A problem's Row is the trigger row it belongs to; an empty idle box reports -1, while "0"
    // and "1x" report the idle row.
    const std::vector<Case> cases = {
        {"nothing ticked", [](PropertiesValues&) {}, {}},
        {"typed text of 20",
         [](PropertiesValues& v) {
             v.Rows[trAutoKeys] = true;
             v.AutoKeys = std::string(20, 'k');
         },
         {}},
        {"typed text of 21",
         [](PropertiesValues& v) {
             v.Rows[trAutoKeys] = true;
             v.AutoKeys = std::string(21, 'k');
         },
         {{text::TooManyKeystrokesTitle, trAutoKeys}}},
        {"no typed text", tick(trAutoKeys), {{text::NoKeystrokesTitle, trAutoKeys}}},
        {"no window", tick(trWindowWatcher), {{text::NoWindowTitle, trWindowWatcher}}},
        {"idle empty",
         [](PropertiesValues& v) {
             v.Rows[trIdle] = true;
             v.IdleTime = "";
         },
         {{text::NoIdleTimeTitle, -1}}},
        {"idle 0",
         [](PropertiesValues& v) {
             v.Rows[trIdle] = true;
             v.IdleTime = "0";
         },
         {{text::NoIdleTimeTitle, trIdle}}},
        {"idle 999",
         [](PropertiesValues& v) {
             v.Rows[trIdle] = true;
             v.IdleTime = "999";
         },
         {}},
        {"idle 1000",
         [](PropertiesValues& v) {
             v.Rows[trIdle] = true;
             v.IdleTime = "1000";
         },
         {{text::IdleTooHighTitle, trIdle}}},
        {"idle not a number",
         [](PropertiesValues& v) {
             v.Rows[trIdle] = true;
             v.IdleTime = "1x";
         },
         {{text::NoIdleTimeTitle, trIdle}}},
        {"one problem per trigger",
         [](PropertiesValues& v) {
             v.Rows[trAutoKeys] = v.Rows[trWindowWatcher] = v.Rows[trIdle] = true;
             v.IdleTime = "0";
         },
         {{text::NoKeystrokesTitle, trAutoKeys},
          {text::NoWindowTitle, trWindowWatcher},
          {text::NoIdleTimeTitle, trIdle}}},
        {"repeat box empty",
         [](PropertiesValues& v) {
             v.Every = true;
             v.Scalar = "";
         },
         {{text::InvalidEntryTitle, trSchedule}}},
        {"repeat box 0",
         [](PropertiesValues& v) {
             v.Every = true;
             v.Scalar = "0";
         },
         {{text::InvalidEntryTitle, trSchedule}}},
        {"repeat box too big",
         [](PropertiesValues& v) {
             v.Every = true;
             v.Scalar = "99999999999";
         },
         {{text::InvalidEntryTitle, trSchedule}}},
        {"repeat box unused",
         [](PropertiesValues& v) {
             v.Every = false;
             v.Scalar = "";
         },
         {}},
    };
    // Hot keys, with the wizard's rule: a key whose stored name the service would read as
    // another key is refused ("^left" reads as Alt+L).
    const struct {
        const char* what;
        forms::TShortCut key;
        bool refused;
    } hotKeys[] = {
        {"Alt+Left", {0x25, false, false, true}, true},  {"Alt+Up", {0x26, false, false, true}, true},
        {"Alt+Del", {0x2E, false, false, true}, true},   {"Alt+F13", {0x7C, false, false, true}, true},
        {"Ctrl+Home", {0x24, false, true, false}, false}, {"Alt+A", {'A', false, false, true}, false},
        {"Shift+F12", {0x7B, true, false, false}, false}, {"Ctrl+Alt+Ins", {0x2D, false, true, true}, false},
    };
    std::vector<Case> all = cases;
    for (const auto& h : hotKeys) {
        std::vector<std::pair<std::string, int>> problems;
        if (h.refused)
            problems.push_back({text::UnusableHotkeyTitle, trHotkey});
        all.push_back({h.what,
                       [key = h.key](PropertiesValues& v) {
                           v.Rows[trHotkey] = true;
                           v.HotKey = key;
                       },
                       problems});
    }
    // An unusable key is not checked while its row is unticked.
    all.push_back({"an unusable hot key not ticked", [](PropertiesValues& v) { v.HotKey = {0x25, false, false, true}; },
                   {}});
    // IdleMinutes of 5 makes the idle box valid when a case only ticks the row.
    ZVTask task;
    task.Name = "T";
    task.IdleMinutes = 5;
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        PropertiesValues v = Opened(task);
        c.change(v);
        const auto problems = ValidateProperties(v, "T", nullptr);
        ASSERT_EQ(problems.size(), c.problems.size());
        for (size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i].Title, c.problems[i].first);
            EXPECT_EQ(problems[i].Row, c.problems[i].second);
            // Every problem names a field to focus.
            EXPECT_NE(problems[i].Focus, PropertiesField::None);
        }
    }
    // Before the trigger page was visited its boxes are not checked.
    PropertiesValues unvisited = LoadProperties(task, Now());
    unvisited.Rows[trAutoKeys] = true;
    EXPECT_TRUE(ValidateProperties(unvisited, "T", nullptr).empty());
    // The exact texts.
    PropertiesValues v = Opened(task);
    v.Rows[trIdle] = true;
    v.IdleTime = "1000";
    EXPECT_EQ(ValidateProperties(v, "T", nullptr)[0].Text, "The idle time must be less than 999 minutes.");
}

TEST(TaskProperties, ANewNameRefusesQuotesFileNameCharactersAndTakenNames) {
    ZVTaskList list;
    // "Old\"Name" is both an existing task and the name the dialog opened with, so the quote is
    // accepted only when the name is kept unchanged.
    list.AddTask()->Name = "Taken";
    list.AddTask()->Name = "Old\"Name";
    struct Case {
        const char* name;
        bool accepted;
    };
    // Quotes, file-name characters, a tab, an empty name and another task's name are all refused.
    const Case cases[] = {{"Fine name (2)", true}, {"Say \"hi\"", false}, {"a/b", false},  {"a\\b", false},
                          {"a:b", false},          {"a*b", false},        {"a?b", false},  {"a<b", false},
                          {"a>b", false},          {"a|b", false},        {"a\tb", false}, {"", false},
                          {"Taken", false},        {"Old\"Name", true}}; // an old name is kept as it is
    for (const Case& c : cases) {
        PropertiesValues v;
        v.Name = c.name;
        const auto problems = ValidateProperties(v, "Old\"Name", &list);
        EXPECT_EQ(problems.empty(), c.accepted) << c.name;
        if (!problems.empty()) {
            EXPECT_EQ(problems[0].Title, text::InvalidNameTitle);
            EXPECT_EQ(problems[0].Focus, PropertiesField::Name);
        }
    }
    EXPECT_EQ(TaskNameRefusal("a\"b"), text::TaskNameQuote);
}

TEST(TaskProperties, DeployableRowsGetUpperCaseNamesAndReferencesAreFound) {
    ZVTask task;
    // Names are stored in upper case, and an empty remote path is allowed.
    DeployablesFromRows({{"data", "C:\\d.csv", "D:\\d.csv"}, {"Log", "C:\\l.txt", ""}}, task);
    const auto rows = DeployableRows(task);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Name, "DATA");
    EXPECT_EQ(rows[0].RemotePath, "D:\\d.csv");
    EXPECT_EQ(rows[1].Name, "LOG");
    // A deployable counts as used only when a step names it between "||" marks; a longer name or
    // the bare word does not count.
    EXPECT_TRUE(DeployableInUse({"OPEN: \"||DATA||\""}, "DATA"));
    EXPECT_FALSE(DeployableInUse({"OPEN: \"||DATA2||\"", "DATA"}, "DATA"));
}

namespace {

// The controller on a file of two tasks, as the dialog saves through it.
class SaveProperties_ : public testing::Test {
protected:
    // Each test gets its own file named after it, holding the tasks Backup and Mail, both enabled
    // on a schedule.
    void SetUp() override {
        file = WorkFile(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".zvd");
        ZVTaskList seed(file);
        for (const char* name : {"Backup", "Mail"}) {
            ZVTask* t = seed.AddTask();
            t->Name = name;
            t->Enabled = true;
            t->TriggerFlags = tfSchedule;
        }
        ASSERT_TRUE(seed.SaveTaskFile());
        prefs.TaskFile = file;
        // A short lock timeout, so the test with a held lock fails over quickly.
        list.LockTimeoutMs = 200;
        controller.Rows = &rows;
        ASSERT_TRUE(controller.LoadTaskList());
        controller.RefreshTaskList(true, true);
        // The dialog edits a copy of Mail, never the listed task itself.
        ZVTaskList::CopyTask(*list.FindTask("Mail"), working, false);
        // Marks the dialog as open and already granted write access.
        controller.PropertiesOpen = true;
        controller.PropertiesUnlocked = true;
    }
    std::unique_ptr<ZVTaskList> OnDisk() {
        auto disk = std::make_unique<ZVTaskList>(file);
        EXPECT_TRUE(disk->LoadTaskFile());
        return disk;
    }
    std::string file;
    ZVPreferences prefs{false, std::make_shared<MemoryPreferenceStore>()};
    ZVTaskList list;
    FakeRows rows;
    FakeHost host;
    FakeLink link;
    // Declared after list, prefs, link and host, so the references it takes are to members already
    // constructed.
    TZVTaskController controller{list, prefs, link, host};
    ZVTask working;
};

} // namespace

TEST_F(SaveProperties_, WritesTheFileTellsTheServiceAndSelectsTheRow) {
    PropertiesValues v = Opened(working);
    // The logout row maps to efLogOff in EventFlags.
    v.Rows[trLogout] = true;
    v.Details = {"new details"};
    v.Deployables = {{"data", "C:\\d.csv", "D:\\d.csv"}};
    // Set on working after the values were taken, yet still saved: steps come from the working
    // copy, not from the values.
    working.DisabledSteps = {"0"}; // as the step editor leaves it
    working.DisabledStepCount = 1;
    EXPECT_EQ(SaveProperties(controller, v, working, Opening(working), Now()), PropertiesSaveResult::Saved);
    const auto disk = OnDisk();
    const ZVTask* saved = disk->FindTask("Mail");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->EventFlags, efLogOff);
    EXPECT_EQ(saved->Details, (TStrings{"new details"}));
    EXPECT_EQ(saved->DisabledSteps, (TStrings{"0"}));
    ASSERT_EQ(saved->Deployables.size(), 1u);
    EXPECT_EQ(saved->Deployables[0]->Name, "DATA");
    // The service is told once, and Mail, row 1, ends up selected and focused, with no message
    // shown.
    EXPECT_EQ(link.Count("update"), 1);
    EXPECT_TRUE(rows.rows[1].selected);
    EXPECT_EQ(rows.focused, 1);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(SaveProperties_, AWritePasswordIsAskedUntilGivenAndThenRemembered) {
    working.PasswordEnabled = true;
    working.Password = "pw";
    // With only read access granted, a password-protected task needs its password before writing.
    controller.PropertiesUnlocked = false; // opened with read access
    const PropertiesValues v = Opened(working);
    const std::string before = *ReadFileBytes(file);
    // host.passwords holds the answers the fake prompt gives, in turn.
    host.passwords = {std::string("wrong")};
    EXPECT_EQ(SaveProperties(controller, v, working, Opening(working), Now()), PropertiesSaveResult::Refused);
    EXPECT_EQ(*ReadFileBytes(file), before);
    host.passwords = {std::string("pw")};
    EXPECT_EQ(SaveProperties(controller, v, working, Opening(working), Now()), PropertiesSaveResult::Saved);
    // The right password is remembered, so only two prompts occur over three saves.
    EXPECT_EQ(SaveProperties(controller, v, working, Opening(working), Now()), PropertiesSaveResult::Saved); // no second prompt
    EXPECT_EQ(host.prompts.size(), 2u);
    EXPECT_TRUE(OnDisk()->FindTask("Mail")->PasswordEnabled);
}

TEST_F(SaveProperties_, ATaskGoneFromTheFileIsToldAndNothingIsSaved) {
    {
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());
        other.DeleteTask(other.FindTask("Mail"));
        ASSERT_TRUE(other.SaveTaskFile());
    }
    const std::string before = *ReadFileBytes(file);
    EXPECT_EQ(SaveProperties(controller, Opened(working), working, Opening(working), Now()), PropertiesSaveResult::Missing);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, text::TaskMissing);
    EXPECT_EQ(host.shown[0].title, "Task Missing!");
    EXPECT_EQ(*ReadFileBytes(file), before);
    // The missing task is reported, the file is left as it was, and the rows are refreshed to show
    // only Backup.
    EXPECT_EQ(rows.Captions(), (std::vector<std::string>{"Backup"}));
}

TEST_F(SaveProperties_, ABusyOrUnwritableFileIsToldAndChangesNothing) {
    PropertiesValues v = Opened(working);
    v.DisableTask = true;
    const std::string before = *ReadFileBytes(file);
    {
        // taken makes sure the worker holds the lock before the save tries; release keeps it held
        // until the save has timed out.
        std::promise<void> taken, release;
        std::thread other([&] {
            ZVTaskList service(file);
            TaskFileLock held;
            EXPECT_EQ(service.LockTaskFile(1, held), 1);
            taken.set_value();
            release.get_future().wait();
        });
        taken.get_future().wait();
        // The lock stays held past the 200 ms timeout, so the save gives up.
        EXPECT_EQ(SaveProperties(controller, v, working, Opening(working), Now()), PropertiesSaveResult::NotSaved);
        release.set_value();
        other.join();
    }
    // Writes now fail through the fake file access; the real one is put back right after.
    FailingWrites full;
    list.Files = &full;
    EXPECT_EQ(SaveProperties(controller, v, working, Opening(working), Now()), PropertiesSaveResult::NotSaved);
    list.Files = &SystemFileAccess();
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[0].text, msg::TaskFileLockTimedOut);
    EXPECT_EQ(host.shown[1].text, msg::CantWriteTaskFile);
    EXPECT_EQ(*ReadFileBytes(file), before);
    // A failed save leaves both the listed task and the working copy unchanged, and sends nothing
    // to the service.
    EXPECT_TRUE(list.FindTask("Mail")->Enabled);
    EXPECT_TRUE(working.Enabled); // the working copy too is as it was
    EXPECT_EQ(link.Count("update"), 0);
    // The same values save once the file is free.
    EXPECT_EQ(SaveProperties(controller, v, working, Opening(working), Now()), PropertiesSaveResult::Saved);
    EXPECT_FALSE(OnDisk()->FindTask("Mail")->Enabled);
}

// Of two tasks a file gives one name, OK in the dialog opened on the second writes the second.
TEST_F(SaveProperties_, OkWritesTheTaskTheDialogWasOpenedOnWhereTwoShareAName) {
    {
        ZVTaskList other(file);
        ASSERT_TRUE(other.LoadTaskFile());
        // Backup is renamed, so the file holds two tasks named Mail.
        other.FindTask("Backup")->Name = "Mail";
        ASSERT_TRUE(other.SaveTaskFile());
    }
    ASSERT_TRUE(controller.ReloadTaskList());
    const ZVTask& second = *list.FindTask("Mail", 1);
    ZVTask copy;
    ZVTaskList::CopyTask(second, copy, false);
    PropertiesValues v = Opened(copy);
    v.Details = {"the second"};
    // Opening(second) records which of the two the dialog was opened on, so the save writes
    // occurrence 1 and not the first Mail.
    EXPECT_EQ(SaveProperties(controller, v, copy, Opening(second), Now()), PropertiesSaveResult::Saved);
    const auto disk = OnDisk();
    EXPECT_TRUE(disk->FindTask("Mail", 0)->Details.empty());
    EXPECT_EQ(disk->FindTask("Mail", 1)->Details, (TStrings{"the second"}));
    const std::vector<TaskRef> selected = controller.SelectedTasks();
    // The selection names the task together with its occurrence among tasks of the same name.
    EXPECT_EQ(selected, (std::vector<TaskRef>{{"Mail", 1}}));
}
