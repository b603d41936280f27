#pragma once
// What the network steps ask of the system besides the internet kit: a unique temporary
// file for a mail attachment package.
#include <string>

namespace zv {

// Creates an empty file with the prefix in the system's temporary folder and answers its
// path; empty when none could be made.
std::string MakeTempFile(const std::string& prefix);

} // namespace zv
