#pragma once
// The preference operations only the task service has: the shut-down request and the status
// texts to the configuration manager. (The per-task "Running" values go with the runs.)
#include <string>

namespace zv {

// With clear: writes "ShutdownZentrova" = false and answers true; else the stored value.
bool ShutdownRequested(bool clear);
// Sent (with a time-out, so a hung configuration manager never hangs the service).
bool SendStatusText(const std::string& text);
// Posted.
void SendStatusMessage(const std::string& text);

} // namespace zv
