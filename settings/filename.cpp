#include "settings/filename.h"

#include <algorithm>
#include <array>

#include "base/textconv.h"

namespace zv {

namespace {

bool IsForbidden(unsigned char c) {
    static constexpr std::string_view forbidden = "\\/:*?\"<>|";
    return c < 32 || c == 127 || forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// The system takes these names as devices whatever extension follows.
bool IsDeviceName(const std::string& name) {
    std::string stem = UpperCase(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(plain.begin(), plain.end(), stem) != plain.end())
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

} // namespace

std::string CleanFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 1);
    for (char c : name) {
        if (c == '\\' || c == '/')
            out += '-';
        else if (c == '"' || c == '<' || c == '>')
            out += '\'';
        else
            out += IsForbidden(static_cast<unsigned char>(c)) ? '_' : c;
    }
    if (out.empty() || IsDeviceName(out))
        out.insert(out.begin(), '_');
    if (out.size() > MaxCleanFileName)
        out.resize(MaxCleanFileName);
    // The file system drops blanks and dots at the end, which would make "." and ".." of
    // names made of dots and give two task names one file.
    for (size_t i = out.size(); i > 0 && (out[i - 1] == ' ' || out[i - 1] == '.'); --i)
        out[i - 1] = '_';
    return out;
}

} // namespace zv
