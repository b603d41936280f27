#pragma once
// Texts of the trace file "zes.log": the dump of a message and the redaction that keeps
// passwords and the data of log-on and registration messages out of it.
#include <string>
#include <string_view>
#include <vector>

#include "kelvash/ipcmsg.h"

namespace zv::kelvash {

constexpr std::string_view RedactedMark = "*****";
constexpr std::string_view RedactedData = "<data not traced>";

// Every "PASSWD=" value (name in any case) replaced by the mark, up to the end of its line.
std::string RedactPasswords(std::string_view text);
// Log-on messages and the registration requests carry what the trace must not show at all.
bool IsSecretMessage(int32_t type, const std::vector<std::string>& data);
// A received or sent wire text as the trace shows it.
std::string RedactWireText(std::string_view text);
// The lines of the dump of a sent or received message.
std::vector<std::string> DumpLines(const TIPCMsg& msg, bool sent);

} // namespace zv::kelvash
