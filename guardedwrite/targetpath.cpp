/*
 * Turns a path another party names into the form Windows resolves it to, then checks whether that
 * spelling alone falls inside the program's protected folders or names one of its protected files.
 * CanonicalTargetPath walks the parts after "X:\" and rebuilds them. ProtectedTargetReason
 * compares its result with the protected places, upper-casing only the letters a to z.
 */
#include "guardedwrite/targetpath.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/devicename.h"

namespace zv {
namespace {
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Equal paths count as within. Otherwise the prefix must end at a backslash, so "C:\A\B" lies in
// "C:\A" but "C:\AB" does not.
bool Within(const std::string& path, const std::string& folder) {
    const std::string p = Upper(path), f = Upper(folder);
    return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '\\');
}
} // namespace

std::optional<std::string> CanonicalTargetPath(const std::string& target, std::string& why) {
    std::string path = target;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // Runs after slashes become backslashes, so "//server/share" is refused as well.
    if (path.rfind("\\\\", 0) == 0) {
        why = "it names a device, a network share or a raw system path";
        return std::nullopt;
    }
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       path[2] == '\\';
    if (!drive) {
        why = "it is not a full path";
        return std::nullopt;
    }
    std::vector<std::string> parts;
    size_t start = 3;
    // Uses `<=` so the part after the last separator is taken too. For "C:\a\" the loop takes "a",
    // then an empty part at 5, and stops at 6.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('\\', start), path.size());
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue; // repeated separators, "."
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back(); // above the root stays at the root, as Windows has it
            continue;
        }
        // The drive's own colon lies before index 3, so any ':' found here names a stream.
        for (const unsigned char c : part)
            if (c < 32 || std::strchr("<>:\"|?*", static_cast<char>(c))) {
                why = c == ':' ? "it names an alternate data stream" : "it holds a character no file name may hold";
                return std::nullopt;
            }
        // Windows drops trailing dots and blanks: "Zentrova.exe. " is "Zentrova.exe".
        while (!part.empty() && (part.back() == '.' || part.back() == ' '))
            part.pop_back();
        if (part.empty()) {
            why = "a part of it is nothing but dots and blanks";
            return std::nullopt;
        }
        if (IsDeviceName(part)) {
            why = "it names a device";
            return std::nullopt;
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty()) {
        why = "it names no file";
        return std::nullopt;
    }
    // Only the drive letter is upper-cased, and the other parts keep their case.
    std::string canonical = Upper(path.substr(0, 1)) + ":";
    for (const std::string& part : parts)
        canonical += "\\" + part;
    return canonical;
}

std::string ProtectedTargetReason(const std::string& canonical, const ProtectedPaths& paths) {
    // Folder and file entries are expected in canonical form, because only ASCII letters are
    // folded here.
    for (const std::string& folder : paths.Folders)
        if (!folder.empty() && Within(canonical, folder))
            return "it lies in Zentrova's program folder " + folder;
    for (const std::string& file : paths.Files)
        if (!file.empty() && Upper(canonical) == Upper(file))
            return "it would replace Zentrova's file " + file;
    return {};
}
} // namespace zv
