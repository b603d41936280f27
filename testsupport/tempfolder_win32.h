#pragma once
// The system's folder for temporary files, where tests make their folders.
#include <string>

namespace zvtest {

// The folder GetTempPath names, without its trailing separator.
std::string TempFolder();

} // namespace zvtest
