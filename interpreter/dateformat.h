#pragma once
// Date-time texts in the class library's format language ("mm/dd/yyyy", "hh:nn AM/PM",
// "dddd, mmmm d, yyyy"), as the brace tokens of step texts use them.
#include <string>

#include "base/datetime.h"

namespace zv {

// Format letters: d dd ddd dddd ddddd (short date) dddddd (long date), m mm mmm mmmm (months,
// minutes right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, t tt, AM/PM am/pm A/P a/p,
// "/" and ":" as themselves, text in single or double quotes taken as it stands.
std::string FormatDateTime(const std::string& format, TDateTime value);

inline constexpr const char* ShortDateFormat = "mm/dd/yyyy";
inline constexpr const char* LongDateFormat = "dddd, mmmm d, yyyy";

} // namespace zv
