/*
 * Checks a proposed client name and returns the first problem as text, or an empty string when
 * there is none. It also folds names into comparison keys and masks control bytes for display.
 */
#include "taskmodel/clientalias.h"

#include <algorithm>

namespace zv {

namespace {

bool IsControl(char c) {
    // Casting to unsigned keeps bytes of 0x80 and above from reading as negative and counting as
    // control.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

std::string ClientNameProblem(std::string_view name) {
    if (name.size() > ClientFieldWidth)
        return "it is longer than " + std::to_string(ClientFieldWidth) + " characters";
    if (std::any_of(name.begin(), name.end(), IsControl))
        return "it holds a control character";
    if (!name.empty() && (name.front() == ' ' || name.back() == ' '))
        return "it begins or ends with a blank";
    // Compared by key, so "Ab C" matches "abc".
    if (!name.empty() && AliasKey(name) == EnterpriseServerName)
        return "it is the enterprise server's own name";
    return {};
}

std::string AliasKey(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c == ' ')
            continue;
        // Only ASCII capitals are lowered; other bytes pass unchanged.
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

std::string PrintableName(std::string_view name) {
    std::string shown(name);
    std::replace_if(shown.begin(), shown.end(), IsControl, '?');
    return shown;
}

} // namespace zv
