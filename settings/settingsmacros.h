#pragma once
// The DDE macros the configuration manager accepts on its topic "System": only the first line
// counts; "[EDIT]" and "[PRINT]" name a single-task file, "TASKSTART: " a started task,
// "MESSAGE: " a status text, "SHUTDOWN" ends the program. Each keyword counts only at the
// start of the line, so a message that merely mentions a keyword ("MESSAGE: server SHUTDOWN
// at 5") does only what its own keyword says; a line too short to hold a name asks for nothing.
#include <optional>
#include <string>

namespace zv {

struct SettingsMacro {
    std::optional<std::string> EditFile;
    std::optional<std::string> PrintFile;
    std::optional<std::string> TaskStarted;
    std::optional<std::string> Message;
    bool Shutdown = false;
};

SettingsMacro ParseSettingsMacro(const std::string& firstLine);

} // namespace zv
