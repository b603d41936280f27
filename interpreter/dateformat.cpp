#include "interpreter/dateformat.h"

#include <cctype>
#include <cstdio>

namespace zv {
namespace {

const char* const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string Pad(int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

bool StartsWithNoCase(const std::string& text, size_t pos, const char* word) {
    for (size_t i = 0; word[i]; ++i) {
        if (pos + i >= text.size() ||
            std::toupper(static_cast<unsigned char>(text[pos + i])) != std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

size_t RunOf(const std::string& text, size_t pos) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
    size_t n = 0;
    while (pos + n < text.size() && std::tolower(static_cast<unsigned char>(text[pos + n])) == c)
        ++n;
    return n;
}

} // namespace

std::string FormatDateTime(const std::string& format, TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    // An "AM/PM" anywhere in the format makes the hours 12-hour ones.
    bool twelveHour = false;
    for (size_t i = 0; i < format.size(); ++i)
        if (StartsWithNoCase(format, i, "AM/PM") || StartsWithNoCase(format, i, "A/P"))
            twelveHour = true;
    const int hour12 = p.Hour % 12 == 0 ? 12 : p.Hour % 12;
    std::string out;
    bool lastWasHour = false;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '"' || c == '\'') {
            size_t close = format.find(c, i + 1);
            if (close == std::string::npos)
                close = format.size();
            out += format.substr(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        if (StartsWithNoCase(format, i, "AM/PM")) {
            std::string ampm = p.Hour < 12 ? "AM" : "PM";
            if (format[i] == 'a')
                ampm = p.Hour < 12 ? "am" : "pm";
            out += ampm;
            i += 5;
            continue;
        }
        if (StartsWithNoCase(format, i, "A/P")) {
            char ap = p.Hour < 12 ? 'A' : 'P';
            out += format[i] == 'a' ? static_cast<char>(std::tolower(ap)) : ap;
            i += 3;
            continue;
        }
        size_t n = RunOf(format, i);
        bool wasHour = false;
        switch (lc) {
        case 'd':
            if (n >= 6)
                out += FormatDateTime(LongDateFormat, value), n = 6;
            else if (n == 5)
                out += FormatDateTime(ShortDateFormat, value);
            else if (n == 4)
                out += DayNames[DayOfWeek(value) - 1];
            else if (n == 3)
                out += std::string(DayNames[DayOfWeek(value) - 1]).substr(0, 3);
            else
                out += Pad(p.Day, static_cast<int>(n));
            break;
        case 'm':
            if (lastWasHour && n <= 2)
                out += Pad(p.Minute, static_cast<int>(n));
            else if (n >= 4)
                out += MonthNames[p.Month - 1], n = 4;
            else if (n == 3)
                out += std::string(MonthNames[p.Month - 1]).substr(0, 3);
            else
                out += Pad(p.Month, static_cast<int>(n));
            break;
        case 'y':
            out += n <= 2 ? Pad(p.Year % 100, 2) : Pad(p.Year, 4);
            break;
        case 'h':
            n = n > 2 ? 2 : n;
            out += Pad(twelveHour ? hour12 : p.Hour, static_cast<int>(n));
            wasHour = true;
            break;
        case 'n':
            n = n > 2 ? 2 : n;
            out += Pad(p.Minute, static_cast<int>(n));
            break;
        case 's':
            n = n > 2 ? 2 : n;
            out += Pad(p.Second, static_cast<int>(n));
            break;
        case 'z':
            n = n >= 3 ? 3 : 1;
            out += Pad(p.MSec, static_cast<int>(n));
            break;
        case 't':
            out += n >= 2 ? Pad(twelveHour ? hour12 : p.Hour, 2) + ":" + Pad(p.Minute, 2) + ":" + Pad(p.Second, 2)
                          : Pad(twelveHour ? hour12 : p.Hour, 2) + ":" + Pad(p.Minute, 2);
            n = n >= 2 ? 2 : 1;
            break;
        default:
            out += c;
            n = 1;
            break;
        }
        if (lc != ' ' && lc != ':')
            lastWasHour = wasHour;
        i += n;
    }
    return out;
}

} // namespace zv
