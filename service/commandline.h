#pragma once
// The service's command line: " /r" followed by enterprise log-on and registration switches.
// Without " /r" the command line is ignored. Values are cut to the width of the fields of the
// machine registration record they go into.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "taskmodel/logonrecords.h"

namespace zv {

struct CommandLineSettings {
    std::string Server;             // " /sn="
    std::string ConnectionType = "0"; // " /ct=": "1" means dial-up
    std::string MachineName;        // " /mn="
    std::string MachineDescription; // " /md="
    std::string UserName;           // " /un="
    std::string UserPassword;       // " /up="
    std::string UserDescription;    // " /ud="
    std::string AdminName;          // " /an="
    std::string AdminPassword;      // " /ap="
    std::string RasName;            // " /rn="
    std::string AttemptLogon = "1"; // " /al="
};

// The machine registration record handed to the enterprise side through the shared block.
using RegistrationRecord = std::array<char, RegistrationRecordSize>;

// Empty when the command line holds no " /r".
std::optional<CommandLineSettings> ParseCommandLine(std::string_view commandLine);
RegistrationRecord BuildRegistrationRecord(const CommandLineSettings& settings);

} // namespace zv
