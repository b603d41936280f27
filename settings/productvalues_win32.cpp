/*
 * Reads and writes values of the product key and its subkeys in HKEY_CURRENT_USER through one
 * TRegistry; reads accept both text and integer values.
 */
#include "settings/productvalues_win32.h"

#include <cstdlib>

#include "base/registrypaths.h"

namespace zv {

bool RegistryProductValues::Open(const std::string& subKey, bool create) {
    // Only one key is open at a time: any key opened before is closed first.
    registry_.CloseKey();
    const std::string path =
        subKey.empty() ? std::string(regpath::Product) : std::string(regpath::Product) + "\\" + subKey;
    if (create)
        return registry_.OpenKey(path, true);
    // Reading needs no more rights than that; writing then fails on its own.
    if (registry_.OpenKey(path, false))
        return true;
    // Falls back to read-only access when read-write access is refused.
    return registry_.OpenKeyReadOnly(path);
}

std::optional<std::string> RegistryProductValues::ReadText(const std::string& name) {
    if (auto text = registry_.ReadString(name))
        return text;
    // An integer value reads as its decimal text.
    if (auto number = registry_.ReadInteger(name))
        return std::to_string(*number);
    return std::nullopt;
}

std::optional<int> RegistryProductValues::ReadNumber(const std::string& name) {
    if (auto number = registry_.ReadInteger(name))
        return number;
    const auto text = registry_.ReadString(name);
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(text->c_str(), &end, 10);
    // Text with anything after the digits, such as "12x", gives none.
    if (*end)
        return std::nullopt;
    return static_cast<int>(n);
}

bool RegistryProductValues::WriteText(const std::string& name, const std::string& value) {
    return registry_.WriteString(name, value);
}

bool RegistryProductValues::WriteNumber(const std::string& name, int value) {
    return registry_.WriteInteger(name, value);
}

bool RegistryProductValues::WriteBool(const std::string& name, bool value) {
    return registry_.WriteBool(name, value);
}

} // namespace zv
