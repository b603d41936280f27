#include "taskmodel/clientinfo.h"

#include <cstdio>

namespace zv::clientid {

std::string CoreFromUuidText(const std::string& uuidText) {
    const size_t dash = uuidText.rfind('-');
    if (dash == std::string::npos)
        return {};
    std::string core = uuidText.substr(dash + 1);
    for (char& c : core)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return core;
}

std::string FallbackCore(int year, int month, int day, const std::string& uniqueFileName) {
    const int yy = year >= 2000 ? year - 2000 : year - 1900;
    std::string core;
    for (int n : {yy, month, day})
        core += std::to_string(n < 10 ? n + 90 : n);
    // The name without its last five characters: the prefix and the first digits of the
    // unique number (".TMP" and one digit go).
    if (uniqueFileName.size() > 5)
        core += uniqueFileName.substr(0, uniqueFileName.size() - 5);
    if (core.size() < 12)
        core.append(12 - core.size(), '0');
    return core;
}

std::string WithMonthAndSecond(const std::string& core, int month, int second) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d%02d", month % 100, second % 100);
    return core + digits;
}

} // namespace zv::clientid
