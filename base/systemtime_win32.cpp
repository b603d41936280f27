#include "base/systemtime_win32.h"

namespace zv {

std::string SystemDateTimeText(TDateTime value) {
    const DateParts parts = DecodeDateTime(value);
    const SYSTEMTIME st = ToSystemTime(value);
    char date[128] = {};
    char time[128] = {};
    const bool midnight = parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0 && parts.MSec == 0;
    // The system formats no date before 1601 (an unset start time is 12/30/1899): the
    // portable form, "mm/dd/yyyy" first, serves then.
    if (parts.Year < 1601 || !GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof(date)) ||
        !GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof(time))) {
        const std::string text = FormatDateTimeShort(value);
        return midnight ? text.substr(0, 10) : text;
    }
    if (midnight)
        return date;
    return std::string(date) + " " + time;
}

} // namespace zv
