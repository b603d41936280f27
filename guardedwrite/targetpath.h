#pragma once
// A target path another party names (a server, a package, a macro) as Windows will take it, and
// whether its spelling alone names one of the program's own places. Pure functions; the places as
// they are on the disk are judged by TProtectedPlaces (guardedwrite/protectedplaces_win32.h).
#include <optional>
#include <string>
#include <vector>

namespace zv {
// A target path in the form Windows resolves it to before it opens the file: separators made
// backslashes and collapsed, "." and ".." resolved, trailing dots and blanks cut from every part,
// the drive letter in upper case. None, with why set, when it is not a plain file on a drive: not
// a full path, a "\\?\" or "\\.\" form or a network share, a ":" past the drive (an alternate
// data stream), a device name in any part, a character no file name may hold, or a part of
// nothing but dots. Short (8.3) names are left to the caller, who can ask the file system.
std::optional<std::string> CanonicalTargetPath(const std::string& target, std::string& why);

// The program's own files that no pushed file may replace: everything in its folders, and the
// files named (the task list, its backup, the constants). All in canonical form.
struct ProtectedPaths {
    std::vector<std::string> Folders;
    std::vector<std::string> Files;
};
// Why a canonical target may not be written, empty when it may.
std::string ProtectedTargetReason(const std::string& canonical, const ProtectedPaths& paths);
} // namespace zv
