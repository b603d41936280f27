#pragma once
// The folder of the running program, where the programs keep their files.
#include <string>

namespace zv {

// The folder with its trailing path separator ("C:\Program Files\Zentrova\").
std::string GetProgramFolder();

// The separator of paths on this platform: a backslash on Windows.
#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

} // namespace zv
