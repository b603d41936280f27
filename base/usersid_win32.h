#pragma once
// The identity of the user the process runs as, for access lists of named objects.
#include <string>

namespace zv {

// The string SID of the user the process runs as ("S-1-5-21-..."); empty when it cannot be read.
std::string CurrentUserSid();

} // namespace zv
