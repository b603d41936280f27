#pragma once
// A DDE client conversation: executes one macro on a server's topic, as another program would.
#include <string>

namespace zv {

// Empty on success, else what failed. Runs its own conversation on the calling thread.
std::string DdeExecute(const std::string& service, const std::string& topic, const std::string& macro,
                       unsigned timeoutMs = 10000);

} // namespace zv
