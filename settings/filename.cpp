#include "settings/filename.h"

#include <algorithm>
#include <array>

#include "base/devicename.h"
#include "base/textconv.h"

namespace zv {

namespace {

bool IsForbidden(unsigned char c) {
    static constexpr std::string_view forbidden = "\\/:*?\"<>|";
    return c < 32 || c == 127 || forbidden.find(static_cast<char>(c)) != std::string_view::npos;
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
