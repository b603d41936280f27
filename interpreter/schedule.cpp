// The next run of a scheduled task for every interval unit, computed in closed form from the
// base time, so that a task that has not run for a long time costs no more than one that ran
// a moment ago.
#include <algorithm>
#include <cmath>

#include "taskmodel/task.h"

namespace zv {
namespace {

constexpr long long MsPerSecond = 1000;
constexpr long long MsPerDay = 86400000;

long long ToMs(TDateTime value) { return std::llround(value * MSecsPerDay); }
TDateTime FromMs(long long ms) { return static_cast<double>(ms) / MSecsPerDay; }
long long CutToSeconds(long long ms) { return ms - ((ms % MsPerSecond) + MsPerSecond) % MsPerSecond; }
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
long long FloorMod(long long a, long long b) { return a - FloorDiv(a, b) * b; }

// Day numbers: 0 is 12/30/1899, a Saturday. Monday-first position 0..6 and week number.
long long WeekOf(long long day) { return FloorDiv(day + 5, 7); }
long long PosOf(long long day) { return FloorMod(day + 5, 7); }
// Weekdays (Monday..Friday) counted up to and including the day; weekend days the same.
long long WeekdayCount(long long day) { return 5 * WeekOf(day) + std::min<long long>(PosOf(day) + 1, 5); }
long long WeekdayAt(long long count) { return 7 * FloorDiv(count - 1, 5) + FloorMod(count - 1, 5) - 5; }
long long WeekendCount(long long day) { return 2 * WeekOf(day) + std::max<long long>(PosOf(day) - 4, 0); }
long long WeekendAt(long long count) { return 7 * FloorDiv(count - 1, 2) + 5 + FloorMod(count - 1, 2) - 5; }

// Smallest k >= 1 with at(k) > now, where at grows with k; `guess` is a close estimate.
template <typename At> long long FirstAfter(long long guess, long long now, At at) {
    long long k = std::max<long long>(guess, 1);
    while (at(k) <= now)
        ++k;
    while (k > 1 && at(k - 1) > now)
        --k;
    return k;
}

} // namespace

int ZVTask::GetWeekdayMask(bool mask[7]) const {
    int count = 0;
    for (int i = 0; i < 7; ++i) {
        mask[i] = (Options >> (opSundayBit + i)) & 1;
        count += mask[i] ? 1 : 0;
    }
    return count;
}

void ZVTask::ComputeNextRun(bool fromNow) { ComputeNextRun(fromNow, Now()); }

void ZVTask::ComputeNextRun(bool fromNow, TDateTime now) {
    const TDateTime base = fromNow ? now : StartTime;
    // An interval below 1 would never move the start time; it counts as 1.
    const int n = std::max(Interval, 1);
    switch (IntervalUnit) {
    case iuMinute: StepMinutes(n, base, now); break;
    case iuHour: StepMinutes(n * 60, base, now); break;
    case iuDay: StepDays(n, base, now); break;
    case iuWeek: StepWeeks(n * 7, base, now); break;
    case iuWeekday: StepWeekdays(n, base, now); break;
    case iuWeekend: StepWeekendDays(n, base, now); break;
    case iuBiWeek: StepWeeks(n * 14, base, now); break;
    case iuMonth: StepMonths(n, base, now); break;
    case iuQuarter: StepMonths(n * 3, base, now); break;
    case iuYear: StepMonths(n * 12, base, now); break;
    case iuSecond: StepSeconds(n, base, now); break;
    default: return;
    }
    if ((LateFlags & lfEndTimeInForce) && StartTime > EndTime)
        Enabled = false;
}

namespace {
// base + k * step > now for the smallest k >= 1, from base cut to whole seconds; a base
// already after now stays as it is.
TDateTime StepFixed(long long stepMs, TDateTime base, TDateTime now) {
    const long long b = ToMs(base), t = ToMs(now);
    if (t < b)
        return base;
    const long long start = CutToSeconds(b);
    const long long k = FloorDiv(t - start, stepMs) + 1;
    return FromMs(start + k * stepMs);
}
} // namespace

void ZVTask::StepMinutes(int minutes, TDateTime base, TDateTime now) {
    StartTime = StepFixed(std::max(minutes, 1) * 60 * MsPerSecond, base, now);
}

void ZVTask::StepSeconds(int seconds, TDateTime base, TDateTime now) {
    StartTime = StepFixed(std::max(seconds, 1) * MsPerSecond, base, now);
}

void ZVTask::StepDays(int days, TDateTime base, TDateTime now) {
    StartTime = StepFixed(std::max(days, 1) * MsPerDay, base, now);
}

void ZVTask::StepWeeks(int days, TDateTime base, TDateTime now) {
    bool mask[7];
    if (GetWeekdayMask(mask) == 0) {
        StepDays(days, base, now);
        return;
    }
    // Only the allowed days of every (days / 7)-th week counted from the base's week, at the
    // base's time of day. The week of now continues when it is one of those weeks.
    const long long periodWeeks = std::max(days / 7, 1);
    const long long b = CutToSeconds(ToMs(base));
    const long long t = std::max(ToMs(now), b - 1);
    const long long timeOfDay = FloorMod(b, MsPerDay);
    const long long baseDay = FloorDiv(b, MsPerDay), nowDay = FloorDiv(t, MsPerDay);
    // Sunday-first weeks: the Sunday on or before a day.
    auto sundayOf = [](long long day) { return day - FloorMod(day + 6, 7); };
    const long long baseSunday = sundayOf(baseDay);
    long long sunday = sundayOf(nowDay);
    long long offset = FloorDiv(sunday - baseSunday, 7);
    if (FloorMod(offset, periodWeeks) != 0)
        sunday = baseSunday + (FloorDiv(offset, periodWeeks) + 1) * periodWeeks * 7;
    for (int round = 0; round < 2; ++round) {
        for (int dow = 0; dow < 7; ++dow) {
            const long long at = (sunday + dow) * MsPerDay + timeOfDay;
            if (mask[dow] && at > t) {
                StartTime = FromMs(at);
                return;
            }
        }
        sunday += periodWeeks * 7;
    }
}

namespace {
// n counted days on from the base (weekdays, or weekend days), at the base's time of day,
// repeated until after now; always at least once. countOf numbers the counted days up to a
// day; dayAt is its inverse.
TDateTime StepCountedDays(int count, TDateTime base, TDateTime now, long long (*countOf)(long long),
                          long long (*dayAt)(long long)) {
    const long long n = std::max(count, 1);
    const long long b = ToMs(base), t = ToMs(now);
    const long long timeOfDay = FloorMod(b, MsPerDay), c0 = countOf(FloorDiv(b, MsPerDay));
    auto at = [&](long long k) { return dayAt(c0 + k * n) * MsPerDay + timeOfDay; };
    const long long guess = (countOf(FloorDiv(t, MsPerDay)) - c0) / n;
    return FromMs(at(FirstAfter(guess, t, at)));
}
} // namespace

void ZVTask::StepWeekdays(int count, TDateTime base, TDateTime now) {
    StartTime = StepCountedDays(count, base, now, WeekdayCount, WeekdayAt);
}

void ZVTask::StepWeekendDays(int count, TDateTime base, TDateTime now) {
    StartTime = StepCountedDays(count, base, now, WeekendCount, WeekendAt);
}

void ZVTask::StepMonths(int months, TDateTime base, TDateTime now) {
    const long long m = std::max(months, 1);
    const long long t = ToMs(now);
    auto at = [&](long long k) { return ToMs(IncMonth(base, static_cast<int>(k * m))); };
    const DateParts pb = DecodeDateTime(base), pn = DecodeDateTime(now);
    const long long guess = ((pn.Year - pb.Year) * 12LL + (pn.Month - pb.Month)) / m;
    StartTime = FromMs(at(FirstAfter(guess, t, at)));
}

} // namespace zv
