#include "service/commandline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zv {

namespace {

struct Field {
    size_t Offset;
    size_t Size; // with the terminating NUL
};
// Layout of the registration record.
constexpr Field UserNameField{0, 25};
constexpr Field UserPasswordField{25, 16};
constexpr Field UserDescriptionField{41, 50};
constexpr Field MachineNameField{91, 25};
constexpr Field MachineDescriptionField{116, 50};
constexpr Field AdminNameField{166, 25};
constexpr Field AdminPasswordField{191, 16};
constexpr Field ServerField{207, 45};
constexpr size_t DialUpOffset = 252;
constexpr Field RasNameField{256, 48};
// The record crosses process boundaries through the shared block: its bytes are the same in
// the 32-bit and the 64-bit build (a 32-bit dial-up flag at 252, nothing pointer-sized).
static_assert(sizeof(RegistrationRecord) == 304);
static_assert(RasNameField.Offset + RasNameField.Size == RegistrationRecordSize);
static_assert(DialUpOffset + sizeof(int32_t) == RasNameField.Offset);

std::optional<std::string> SwitchValue(std::string_view line, std::string_view name, bool quotable,
                                       size_t width) {
    size_t at = line.find(name);
    if (at == std::string_view::npos)
        return std::nullopt;
    size_t start = at + name.size();
    std::string value;
    if (quotable && start < line.size() && line[start] == '"') {
        size_t close = line.find('"', start + 1);
        if (close != std::string_view::npos)
            value = std::string(line.substr(start + 1, close - start - 1));
    } else {
        size_t end = line.find(' ', start);
        value = std::string(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    }
    if (value.size() > width)
        value.resize(width);
    return value;
}

void Put(RegistrationRecord& record, Field field, const std::string& text) {
    size_t n = std::min(text.size(), field.Size - 1);
    std::memcpy(record.data() + field.Offset, text.data(), n);
    record[field.Offset + n] = '\0';
}

} // namespace

std::optional<CommandLineSettings> ParseCommandLine(std::string_view line) {
    if (line.find(" /r") == std::string_view::npos)
        return std::nullopt;
    CommandLineSettings s;
    auto read = [&](std::string& into, std::string_view name, size_t width, bool quotable = false) {
        if (auto value = SwitchValue(line, name, quotable, width))
            into = *value;
    };
    read(s.Server, " /sn=", ServerField.Size - 1);
    read(s.ConnectionType, " /ct=", std::string::npos);
    read(s.MachineName, " /mn=", MachineNameField.Size - 1, true);
    read(s.MachineDescription, " /md=", MachineDescriptionField.Size - 1, true);
    read(s.UserName, " /un=", UserNameField.Size - 1);
    read(s.UserPassword, " /up=", UserPasswordField.Size - 1);
    read(s.UserDescription, " /ud=", UserDescriptionField.Size - 1, true);
    read(s.AdminName, " /an=", AdminNameField.Size - 1);
    read(s.AdminPassword, " /ap=", AdminPasswordField.Size - 1);
    read(s.RasName, " /rn=", RasNameField.Size - 1);
    read(s.AttemptLogon, " /al=", std::string::npos);
    return s;
}

RegistrationRecord BuildRegistrationRecord(const CommandLineSettings& s) {
    RegistrationRecord record{};
    Put(record, UserNameField, s.UserName);
    Put(record, UserPasswordField, s.UserPassword);
    Put(record, UserDescriptionField, s.UserDescription);
    Put(record, MachineNameField, s.MachineName);
    Put(record, MachineDescriptionField, s.MachineDescription);
    Put(record, AdminNameField, s.AdminName);
    Put(record, AdminPasswordField, s.AdminPassword);
    Put(record, ServerField, s.Server);
    uint32_t dialUp = s.ConnectionType == "1" ? 1 : 0;
    // Little-endian, as the record is read on the same machine.
    for (int i = 0; i < 4; ++i)
        record[DialUpOffset + i] = static_cast<char>((dialUp >> (8 * i)) & 0xFF);
    Put(record, RasNameField, s.RasName);
    return record;
}

} // namespace zv
