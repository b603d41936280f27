#pragma once
// The preference operations only the task service has: the shut-down request, the per-task
// "Running" values, and the status texts to the configuration manager.
#include <string>

namespace zv {

// With clear: writes "ShutdownZentrova" = false and answers true; else the stored value.
bool ShutdownRequested(bool clear);
// Sent (with a time-out, so a hung configuration manager never hangs the service).
bool SendStatusText(const std::string& text);
// Posted.
void SendStatusMessage(const std::string& text);
void SetRunningValue(const std::string& taskName);
bool DeleteRunningValue(const std::string& taskName);
bool RunningValueExists(const std::string& taskName);

} // namespace zv
