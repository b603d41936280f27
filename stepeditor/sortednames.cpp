#include "stepeditor/sortednames.h"

#include <algorithm>

namespace zv {

namespace {

unsigned char Lower(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

} // namespace

TStrings SortedNames(const TStrings& names) {
    TStrings sorted = names;
    // A stable sort keeps the first of names equal but for letter case in front.
    std::stable_sort(sorted.begin(), sorted.end(), LessIgnoringCase);
    auto same = [](const std::string& a, const std::string& b) {
        return !LessIgnoringCase(a, b) && !LessIgnoringCase(b, a);
    };
    sorted.erase(std::unique(sorted.begin(), sorted.end(), same), sorted.end());
    return sorted;
}

} // namespace zv
