#pragma once
// How Windows reads file names: names it takes for a device in every folder, whatever extension
// follows ("NUL", "CON", "COM1", "LPT1", and so on), and the name a path's file is stored under.
// Paths are in the system code page.
#include <string_view>

namespace zv {

// Whether a file name (one part of a path) names a device: "nul", "Nul.txt" and "nul .txt" open
// the null device, "COM¹" (a superscript digit) the first serial port. The part up to its first
// dot counts, without the blanks that end it, in any case.
bool IsDeviceName(std::string_view name);

// The name under which Windows stores the file a path names: its last part (after the last "\",
// "/" or a drive's ":"), up to a stream's ":", without the dots and blanks that end it
// ("C:\in\a.txt. ." and "a.txt:extra" store "a.txt").
std::string_view StoredFileName(std::string_view path);

} // namespace zv
