#pragma once
// Names that Windows takes for a device in every folder, whatever extension follows: "NUL",
// "CON", "COM1", "LPT1", and so on. Paths are in the system code page.
#include <string_view>

namespace zv {

// Whether a file name (one part of a path) names a device: "nul", "Nul.txt" and "nul .txt" open
// the null device, "COM¹" (a superscript digit) the first serial port. The part up to its first
// dot counts, without the blanks that end it, in any case.
bool IsDeviceName(std::string_view name);

} // namespace zv
