/*
 * Converts between TDateTime serials (days since 1899-12-30 plus the time as fraction) and
 * calendar parts, and between them and texts. Encoding counts days with DaysFromCivil and shifts
 * by UnixEpochOffset; decoding goes back through Split and CivilFromDays. The text readers all
 * fill DateParts and end in TryEncodeDateTime, so its range checks (years 1 to 9999, a real day
 * and time) hold for every text read.
 */
#include "base/datetime.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/textconv.h"

namespace zv {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day is the last day of its year: January and February
    // belong to the year before.
    y -= m <= 2;
    // Blocks of 400 years; subtracting 399 makes the division round down for negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from March 1: March gives (0 + 2) / 5 = 0, January (1530 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset makes 1970-01-01 come out as 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
    // The inverse of DaysFromCivil, with the same offset, so CivilFromDays(0) gives 1970-01-01.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long UnixEpochOffset = 25569; // 1970-01-01 as a day number since 1899-12-30

// Whole days and milliseconds of the day. Negative values keep their time as a positive
// fraction, as the class library does (-1.25 is 12/29/1899 06:00).
void Split(TDateTime value, long long& days, long long& msec) {
    // Rounding the fraction can reach a whole day (0.9999999999 gives 86400000 ms); that is
    // carried into the days, away from zero. For -1.25: days -1, msec 21600000.
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    days = static_cast<long long>(whole);
    msec = std::llround(frac * MSecsPerDay);
    if (msec >= static_cast<long long>(MSecsPerDay)) {
        msec -= static_cast<long long>(MSecsPerDay);
        days += value < 0 ? -1 : 1;
    }
}

std::string Trim(const std::string& s) {
    // Only blanks are trimmed, not tabs.
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

} // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 &&
           msec < 1000;
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day))
        return std::nullopt;
    // For 1899-12-30 DaysFromCivil gives -25569, and adding the offset gives 0.
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               UnixEpochOffset);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec) {
    if (!IsValidTime(hour, minute, second, msec))
        return std::nullopt;
    // 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    return ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
}

std::optional<TDateTime> TryEncodeDateTime(const DateParts& p) {
    auto date = TryEncodeDate(p.Year, p.Month, p.Day);
    auto time = TryEncodeTime(p.Hour, p.Minute, p.Second, p.MSec);
    if (!date || !time)
        return std::nullopt;
    // Before 1899-12-30 the time counts away from zero.
    return *date < 0 ? *date - *time : *date + *time;
}

DateParts DecodeDateTime(TDateTime value) {
    long long days, msec;
    Split(value, days, msec);
    DateParts p;
    // The serial's days are turned into days since 1970 for CivilFromDays.
    CivilFromDays(days - UnixEpochOffset, p.Year, p.Month, p.Day);
    // msec stays below 86400000 after Split, so the hour is 0 to 23.
    p.Hour = static_cast<int>(msec / 3600000);
    p.Minute = static_cast<int>(msec / 60000 % 60);
    p.Second = static_cast<int>(msec / 1000 % 60);
    p.MSec = static_cast<int>(msec % 1000);
    return p;
}

int DayOfWeek(TDateTime value) {
    long long days, msec;
    Split(value, days, msec);
    // 12/30/1899 was a Saturday.
    long long dow = (days - 1) % 7;
    if (dow < 0)
        dow += 7;
    return static_cast<int>(dow) + 1;
}

TDateTime DateOf(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    // Rebuilding from the parts drops the time of day.
    return *TryEncodeDate(p.Year, p.Month, p.Day);
}

TDateTime TimeOf(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    return *TryEncodeTime(p.Hour, p.Minute, p.Second, p.MSec);
}

TDateTime IncMonth(TDateTime value, int months) {
    DateParts p = DecodeDateTime(value);
    // Counts in months: 2024-01-31 plus 1 gives total 24289, so 2024 and February, and the day is
    // clamped to 29.
    long long total = static_cast<long long>(p.Year) * 12 + (p.Month - 1) + months;
    int year = static_cast<int>(total / 12);
    int month = static_cast<int>(total % 12) + 1;
    // A result outside years 1 to 9999 returns the value unchanged.
    if (year < 1 || year > 9999)
        return value;
    p.Year = year;
    p.Month = month;
    if (p.Day > DaysInMonth(year, month))
        p.Day = DaysInMonth(year, month);
    return *TryEncodeDateTime(p);
}

TDateTime Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The millisecond within the second, from the clock's count since the epoch.
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    DateParts p{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec > 59 ? 59 : local.tm_sec, ms < 0 ? 0 : ms};
    return *TryEncodeDateTime(p);
}

std::string DateTimeToFileText(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    // A 12-hour clock: hours 0 and 12 both show as 12.
    int hour = p.Hour % 12;
    if (hour == 0)
        hour = 12;
    // Written by hand: this runs twice for every task of every file written.
    std::string text;
    text.reserve(24);
    auto put = [&text](int value, char after) {
        char buf[12];
        const auto result = std::to_chars(buf, buf + sizeof buf, value);
        text.append(buf, result.ptr);
        text += after;
    };
    // No leading zeros: 2024-03-07 13:05:09 gives "3/7/2024 1:5:9 PM".
    put(p.Month, '/');
    put(p.Day, '/');
    put(p.Year, ' ');
    put(hour, ':');
    put(p.Minute, ':');
    put(p.Second, ' ');
    text += p.Hour < 12 ? "AM" : "PM";
    return text;
}

std::optional<TDateTime> FileTextToDateTime(const std::string& text) {
    // Cut at "/", "/", " ", ":", ":", " "; the rest is the marker.
    static const char separators[] = {'/', '/', ' ', ':', ':', ' '};
    int values[6];
    size_t pos = 0;
    // Each of the six numbers must end at its own separator; a missing one or a non-number gives
    // empty.
    for (int i = 0; i < 6; ++i) {
        size_t next = text.find(separators[i], pos);
        if (next == std::string::npos)
            return std::nullopt;
        auto n = StrToIntOpt(text.substr(pos, next - pos));
        if (!n)
            return std::nullopt;
        values[i] = *n;
        pos = next + 1;
    }
    const std::string marker = text.substr(pos);
    int hour = values[3];
    // 12 AM becomes 0 and 1 PM 13; any other marker leaves the hour as written, for
    // TryEncodeDateTime to check.
    if (marker == "AM") {
        if (hour == 12)
            hour = 0;
    } else if (marker == "PM") {
        if (hour != 12)
            hour += 12;
    }
    // The text holds no milliseconds, so they are 0.
    DateParts p{values[2], values[0], values[1], hour, values[4], values[5], 0};
    return TryEncodeDateTime(p);
}

std::optional<TDateTime> LocaleTextToDateTime(const std::string& raw) {
    std::string text = Trim(raw);
    size_t blank = text.find(' ');
    std::string datePart = text.substr(0, blank);
    // Without a blank there is no time, and the result is midnight.
    std::string timePart = blank == std::string::npos ? std::string() : Trim(text.substr(blank + 1));

    int dateValues[3];
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        // The third number runs to the end of the date part.
        size_t next = i < 2 ? datePart.find('/', pos) : datePart.size();
        if (next == std::string::npos)
            return std::nullopt;
        auto n = StrToIntOpt(datePart.substr(pos, next - pos));
        if (!n)
            return std::nullopt;
        dateValues[i] = *n;
        pos = next + 1;
    }
    int year = dateValues[2];
    // Two-digit years: 0 to 49 go to the 2000s, 50 to 99 to the 1900s, so 49 gives 2049 and 50
    // gives 1950.
    if (year >= 0 && year < 100)
        year += year < 50 ? 2000 : 1900;
    DateParts p{year, dateValues[0], dateValues[1], 0, 0, 0, 0};

    if (!timePart.empty()) {
        std::string marker;
        size_t mpos = timePart.find(' ');
        if (mpos != std::string::npos) {
            marker = Trim(timePart.substr(mpos + 1));
            timePart = timePart.substr(0, mpos);
        }
        int t[3] = {0, 0, 0};
        size_t tp = 0;
        // Up to three numbers split at ':'; missing ones stay 0, so "7:30" gives 07:30:00.
        for (int i = 0; i < 3 && tp <= timePart.size(); ++i) {
            size_t next = timePart.find(':', tp);
            std::string piece = timePart.substr(tp, next == std::string::npos ? std::string::npos : next - tp);
            auto n = StrToIntOpt(piece);
            if (!n)
                return std::nullopt;
            t[i] = *n;
            if (next == std::string::npos)
                break;
            tp = next + 1;
        }
        if (marker == "AM" || marker == "am") {
            if (t[0] == 12)
                t[0] = 0;
        } else if (marker == "PM" || marker == "pm") {
            if (t[0] != 12)
                t[0] += 12;
        } else if (!marker.empty()) {
            return std::nullopt;
        }
        p.Hour = t[0];
        p.Minute = t[1];
        p.Second = t[2];
    }
    return TryEncodeDateTime(p);
}

std::string FormatDateTimeShort(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    char buf[64];
    // Fixed width with leading zeros, unlike DateTimeToFileText.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", p.Month, p.Day, p.Year, p.Hour, p.Minute,
                  p.Second);
    return buf;
}

} // namespace zv
