/*
 * Splits "short|long" hints into their two parts and turns '|'-separated file filters into
 * NUL-separated ones ending in a double NUL.
 */
#include "forms/formtext.h"

namespace zv::forms {

// With no '|', find answers npos and substr keeps the whole hint.
std::string ShortHint(const std::string& hint) { return hint.substr(0, hint.find('|')); }

std::string LongHint(const std::string& hint) {
    size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

std::string FilterToWindows(const std::string& filter) {
    if (filter.empty())
        return {};
    std::string result = filter;
    for (char& c : result) {
        if (c == '|')
            c = '\0';
    }
    result.push_back('\0');
    result.push_back('\0');
    return result;
}

} // namespace zv::forms
