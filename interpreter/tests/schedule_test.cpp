/*
 * Checks ZVTask::ComputeNextRun against tables of start times, current times and expected next
 * runs for each interval unit, weekly day masks and the end-time cut-off. Each case builds a fresh
 * task, sets its unit, interval, day options and start, calls ComputeNextRun and reads the result
 * back from StartTime, which the call overwrites. Results are compared as short-format text and
 * also numerically within half a millisecond.
 */
#include <gtest/gtest.h>

#include "taskmodel/task.h"
#include "tests/fakesource.h"

namespace zv {
namespace {

using test::At;

// Sets one option bit per listed day, counted up from opSundayBit; for example {2, 5} sets bits
// opSundayBit + 1 and opSundayBit + 4. A repeated day sets the same bit again, so duplicates
// change nothing.
int Days(std::initializer_list<int> days) { // 1 = Sunday .. 7 = Saturday
    int options = 0;
    for (int d : days)
        options |= 1 << (opSundayBit + d - 1);
    return options;
}

TEST(NextRun, EveryIntervalUnit) {
    struct Case {
        const char* what;
        int unit, interval, options;
        TDateTime start, now, expected;
    };
    // Day numbers in the same scheme as Days and DayOfWeek.
    const int Mon = 2, Wed = 4, Thu = 5;
    // For the first row, 15-minute steps from 9:20:07.250 pass 9:35:07 and 9:50:07 and land on
    // 10:05:07, the first time after 10:00, with the milliseconds gone. Rows whose start lies
    // after now show which units keep that start and which still advance it.
    const Case cases[] = {
        {"15 minutes, 40 in the past: three steps, fraction dropped", iuMinute, 15, 0, At(2024, 5, 1, 9, 20, 7, 250),
         At(2024, 5, 1, 10, 0, 0), At(2024, 5, 1, 10, 5, 7)},
        {"2 hours", iuHour, 2, 0, At(2024, 5, 1, 8, 0), At(2024, 5, 1, 11, 30), At(2024, 5, 1, 12, 0)},
        {"every second for a year", iuSecond, 1, 0, At(2023, 1, 1), At(2024, 1, 1, 0, 0, 0, 500),
         At(2024, 1, 1, 0, 0, 1)},
        {"daily across the leap day", iuDay, 1, 0, At(2024, 2, 28, 6, 0), At(2024, 2, 28, 7, 0), At(2024, 2, 29, 6, 0)},
        {"daily start in the future stays", iuDay, 1, 0, At(2024, 6, 1, 6, 0), At(2024, 5, 1), At(2024, 6, 1, 6, 0)},
        {"interval 0 counts as 1", iuDay, 0, 0, At(2024, 1, 1, 6, 0), At(2024, 1, 3, 7, 0), At(2024, 1, 4, 6, 0)},
        {"weekly without days", iuWeek, 1, 0, At(2024, 3, 4, 9, 0), At(2024, 3, 20, 12, 0), At(2024, 3, 25, 9, 0)},
        {"Mon+Thu computed on a Tuesday", iuWeek, 1, Days({Mon, Thu}), At(2024, 3, 4, 9, 0), At(2024, 3, 5, 10, 0),
         At(2024, 3, 7, 9, 0)},
        {"Mon+Thu computed on a Friday", iuWeek, 1, Days({Mon, Thu}), At(2024, 3, 7, 9, 0), At(2024, 3, 8, 10, 0),
         At(2024, 3, 11, 9, 0)},
        {"Wed with a start years ago", iuWeek, 1, Days({Wed}), At(2020, 1, 6, 9, 0), At(2024, 3, 5, 10, 0),
         At(2024, 3, 6, 9, 0)},
        {"two weeks on Monday", iuBiWeek, 1, Days({Mon}), At(2024, 3, 4, 9, 0), At(2024, 3, 4, 10, 0),
         At(2024, 3, 18, 9, 0)},
        {"two weeks on Monday, off-week now", iuBiWeek, 1, Days({Mon}), At(2024, 3, 4, 9, 0), At(2024, 3, 12, 10, 0),
         At(2024, 3, 18, 9, 0)},
        {"weekday from a Friday", iuWeekday, 1, 0, At(2024, 3, 8, 9, 0), At(2024, 3, 8, 10, 0), At(2024, 3, 11, 9, 0)},
        {"weekday from a Saturday", iuWeekday, 1, 0, At(2024, 3, 9, 9, 0), At(2024, 3, 9, 10, 0),
         At(2024, 3, 11, 9, 0)},
        {"3 weekdays, long ago", iuWeekday, 3, 0, At(2024, 1, 1, 9, 0), At(2024, 3, 6, 10, 0), At(2024, 3, 7, 9, 0)},
        {"weekday start in the future still moves", iuWeekday, 1, 0, At(2024, 3, 11, 9, 0), At(2024, 3, 1),
         At(2024, 3, 12, 9, 0)},
        {"weekend day from a Friday", iuWeekend, 1, 0, At(2024, 3, 8, 9, 0), At(2024, 3, 8, 10, 0),
         At(2024, 3, 9, 9, 0)},
        {"weekend day from a Sunday", iuWeekend, 1, 0, At(2024, 3, 10, 9, 0), At(2024, 3, 10, 10, 0),
         At(2024, 3, 16, 9, 0)},
        {"monthly on the 31st into February", iuMonth, 1, 0, At(2023, 1, 31, 10, 0), At(2023, 2, 10),
         At(2023, 2, 28, 10, 0)},
        {"monthly stays on the 28th afterwards", iuMonth, 1, 0, At(2023, 2, 28, 10, 0), At(2023, 3, 1),
         At(2023, 3, 28, 10, 0)},
        {"monthly on the 31st into a leap February", iuMonth, 1, 0, At(2024, 1, 31, 10, 0), At(2024, 2, 2),
         At(2024, 2, 29, 10, 0)},
        {"monthly many months late keeps the 31st", iuMonth, 1, 0, At(2023, 1, 31, 10, 0), At(2023, 7, 15),
         At(2023, 7, 31, 10, 0)},
        {"monthly start in the future still moves", iuMonth, 1, 0, At(2024, 6, 1), At(2024, 5, 1), At(2024, 7, 1)},
        {"quarterly across the year end", iuQuarter, 1, 0, At(2023, 11, 30, 8, 0), At(2023, 12, 1),
         At(2024, 2, 29, 8, 0)},
        {"yearly from a leap day", iuYear, 1, 0, At(2024, 2, 29, 8, 0), At(2024, 3, 1), At(2025, 2, 28, 8, 0)},
        {"unknown unit leaves the start", 11, 1, 0, At(2024, 1, 1), At(2024, 5, 1), At(2024, 1, 1)},
    };
    for (const auto& c : cases) {
        ZVTask task;
        task.IntervalUnit = c.unit;
        task.Interval = c.interval;
        task.Options = c.options;
        task.StartTime = c.start;
        task.Enabled = true;
        // With false the next run is stepped from StartTime; FromNowAndEndDate covers true.
        task.ComputeNextRun(false, c.now);
        EXPECT_EQ(FormatDateTimeShort(task.StartTime), FormatDateTimeShort(c.expected)) << c.what;
        // TDateTime counts days, so 0.5 / MSecsPerDay is half a millisecond; the text check alone
        // would miss a leftover fraction of a second.
        EXPECT_NEAR(task.StartTime, c.expected, 0.5 / MSecsPerDay) << c.what;
        // No end time is in force in these cases, so the task must stay enabled.
        EXPECT_TRUE(task.Enabled) << c.what;
    }
}

TEST(NextRun, WeeklyDaysAlwaysLandOnAllowedDays) {
    ZVTask task;
    task.IntervalUnit = iuWeek;
    task.Interval = 1;
    task.Options = Days({2, 6}); // Monday, Friday
    task.StartTime = At(2024, 1, 1, 9, 0);
    TDateTime now = At(2024, 1, 1, 9, 30);
    // Forty successive runs walk across several weeks; each must fall on Monday or Friday and
    // strictly after the time it was computed from.
    for (int i = 0; i < 40; ++i) {
        task.ComputeNextRun(false, now);
        const int dow = DayOfWeek(task.StartTime);
        EXPECT_TRUE(dow == 2 || dow == 6) << FormatDateTimeShort(task.StartTime);
        EXPECT_GT(task.StartTime, now);
        // 0.3 of a day is about seven hours, so the next call starts past the run just found.
        now = task.StartTime + 0.3; // the run happened; a few hours later
    }
}

TEST(NextRun, FromNowAndEndDate) {
    ZVTask task;
    task.IntervalUnit = iuHour;
    task.Interval = 1;
    task.StartTime = At(2020, 1, 1, 8, 0);
    // With true the next run is one interval after now rather than after StartTime: 10:15:30 plus
    // an hour gives 11:15:30, keeping now's seconds and ignoring the 8:00 start.
    task.ComputeNextRun(true, At(2024, 5, 1, 10, 15, 30));
    EXPECT_EQ(FormatDateTimeShort(task.StartTime), "05/01/2024 11:15:30");

    task.Enabled = true;
    task.LateFlags = lfEndTimeInForce;
    task.EndTime = At(2024, 5, 1, 12, 0);
    // The next hourly run after 11:30 is 12:15:30, past the 12:00 EndTime that lfEndTimeInForce
    // makes binding, so the task is disabled.
    task.ComputeNextRun(false, At(2024, 5, 1, 11, 30));
    EXPECT_FALSE(task.Enabled);
}

} // namespace
} // namespace zv
