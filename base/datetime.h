#pragma once
// Date-time values as the programs have always kept them: days since 12/30/1899 with the
// time of day as the fraction.
#include <optional>
#include <string>

namespace zv {

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

struct DateParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// Empty when the parts are out of range.
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec);
std::optional<TDateTime> TryEncodeDateTime(const DateParts& parts);

DateParts DecodeDateTime(TDateTime value);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Adds months, clamping the day to the end of the target month; keeps the time.
TDateTime IncMonth(TDateTime value, int months);

// Current local date and time, to the millisecond.
TDateTime Now();

// Task-file form: "m/d/yyyy h:n:s AM", no leading zeros, independent of the locale.
std::string DateTimeToFileText(TDateTime value);
std::optional<TDateTime> FileTextToDateTime(const std::string& text);

// The fallback conversion of older files: month/day/year with an optional 24- or 12-hour time.
std::optional<TDateTime> LocaleTextToDateTime(const std::string& text);

// Display form with the service's short date format: "mm/dd/yyyy hh:nn:ss".
std::string FormatDateTimeShort(TDateTime value);

} // namespace zv
