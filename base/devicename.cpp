#include "base/devicename.h"

#include <array>
#include <string>

#include "base/textconv.h"

namespace zv {

namespace {

// The digits Windows takes after "COM" and "LPT": 0 to 9, and the superscripts one to three, as
// one byte of the system code page (Windows-1252, ISO 8859-1) or as UTF-8.
bool IsPortDigit(std::string_view rest) {
    if (rest.size() == 1) {
        const auto c = static_cast<unsigned char>(rest[0]);
        return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
    }
    return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

} // namespace

bool IsDeviceName(std::string_view name) {
    std::string stem = UpperCase(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    static constexpr std::array<std::string_view, 7> plain = {"CON",    "PRN",     "AUX",   "NUL",
                                                              "CONIN$", "CONOUT$", "CLOCK$"};
    for (std::string_view device : plain)
        if (stem == device)
            return true;
    const std::string_view view(stem);
    return (view.starts_with("COM") || view.starts_with("LPT")) && IsPortDigit(view.substr(3));
}

std::string_view StoredFileName(std::string_view path) {
    std::string_view name = path.substr(path.find_last_of("\\/") + 1);
    if (name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2); // a drive's own folder: "C:name"
    name = name.substr(0, name.find(':'));
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.remove_suffix(1);
    return name;
}

} // namespace zv
