#pragma once
// A date-time as the system's date and time functions and controls take it.
#include <windows.h>

#include <string>

#include "base/datetime.h"

namespace zv {

inline SYSTEMTIME ToSystemTime(TDateTime value) {
    const DateParts parts = DecodeDateTime(value);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(parts.Year);
    st.wMonth = static_cast<WORD>(parts.Month);
    st.wDay = static_cast<WORD>(parts.Day);
    st.wHour = static_cast<WORD>(parts.Hour);
    st.wMinute = static_cast<WORD>(parts.Minute);
    st.wSecond = static_cast<WORD>(parts.Second);
    st.wMilliseconds = static_cast<WORD>(parts.MSec);
    st.wDayOfWeek = static_cast<WORD>(DayOfWeek(value) - 1);
    return st;
}

// A date-time in the user's short date and long time format; the time is left out at midnight.
std::string SystemDateTimeText(TDateTime value);

} // namespace zv
