#pragma once
// File names made from task names (export packages, shortcuts): a task name may hold any
// character, a file name may not.
#include <string>
#include <string_view>

namespace zv {

// A single file name (no folder) for the text given, to be placed inside a chosen folder:
// "\\" and "/" become "-", '"', "<" and ">" become "'" (as exported task files have always been
// named), and the other characters a file name may not hold (: * ? | and the control characters)
// become "_", so the result never names another folder; an empty name or a
// device name ("CON", "LPT1.txt", ...) gets a leading "_"; the result is cut to
// MaxCleanFileName characters; blanks and dots at its end (which the file system drops) become
// "_". Cleaning a clean name changes nothing.
std::string CleanFileName(std::string_view name);

inline constexpr size_t MaxCleanFileName = 200;

} // namespace zv
