#pragma once
// The two records the configuration manager hands to the task service in the shared block
// "ZVEntMapFile": the log-on request (168 bytes) and the machine registration (304 bytes).
// Both are byte layouts with fixed offsets, little-endian 32-bit integers and NUL-terminated
// ANSI texts, so that they read the same whatever the pointer size of either program.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

inline constexpr std::size_t SharedBlockSize = 8000;
inline constexpr std::size_t LogonRecordSize = 168;
inline constexpr std::size_t RegistrationRecordSize = 304;

// One text field of a record: its offset and width in bytes (the terminator included).
struct RecordField {
    const char* Name; // as the user knows the value
    std::size_t Offset;
    std::size_t Width;
};

namespace logonrec {
inline constexpr RecordField UserName{"User name", 0, 25};
inline constexpr RecordField Password{"Password", 25, 16};
inline constexpr RecordField Server{"Server", 41, 47};
inline constexpr std::size_t Remember = 88;
// The client name's field is 40 bytes wide in name, but the attempt-log-on integer sits at
// 128: the text is held to 36 bytes so that it never runs into that integer.
inline constexpr RecordField ClientName{"Machine name", 92, 36};
inline constexpr std::size_t AttemptLogon = 128;
inline constexpr std::size_t ConnectionType = 132;
inline constexpr RecordField DialUpName{"Dial-up connection", 136, 32};
} // namespace logonrec

namespace regrec {
inline constexpr RecordField UserName{"User name", 0, 25};
inline constexpr RecordField UserPassword{"User password", 25, 16};
inline constexpr RecordField UserDescription{"User description", 41, 50};
inline constexpr RecordField MachineName{"Machine name", 91, 25};
inline constexpr RecordField MachineDescription{"Machine description", 116, 50};
inline constexpr RecordField AdminName{"Administrator name", 166, 25};
inline constexpr RecordField AdminPassword{"Administrator password", 191, 16};
inline constexpr RecordField Server{"Server", 207, 45};
inline constexpr std::size_t ConnectionType = 252;
inline constexpr RecordField DialUpName{"Dial-up connection", 256, 48};
} // namespace regrec

static_assert(logonrec::Password.Offset == logonrec::UserName.Offset + logonrec::UserName.Width);
static_assert(logonrec::Server.Offset == logonrec::Password.Offset + logonrec::Password.Width);
static_assert(logonrec::Remember == logonrec::Server.Offset + logonrec::Server.Width);
static_assert(logonrec::ClientName.Offset + logonrec::ClientName.Width == logonrec::AttemptLogon);
static_assert(logonrec::DialUpName.Offset + logonrec::DialUpName.Width == LogonRecordSize);
static_assert(regrec::ConnectionType == regrec::Server.Offset + regrec::Server.Width);
static_assert(regrec::DialUpName.Offset + regrec::DialUpName.Width == RegistrationRecordSize);
static_assert(RegistrationRecordSize <= SharedBlockSize);

enum : int32_t { ConnectionLan = 0, ConnectionDialUp = 1 };

struct ZVLogonRecord {
    std::string UserName;
    std::string Password; // plain text
    std::string Server;
    int32_t Remember = 0;
    std::string ClientName;
    int32_t AttemptLogon = 0;
    int32_t ConnectionType = ConnectionLan;
    std::string DialUpName;
};

struct ZVRegistrationRecord {
    std::string UserName;
    std::string UserPassword; // plain text
    std::string UserDescription;
    std::string MachineName;
    std::string MachineDescription;
    std::string AdminName;
    std::string AdminPassword; // plain text
    std::string Server;
    int32_t ConnectionType = ConnectionLan;
    std::string DialUpName;
};

using LogonRecordBytes = std::array<uint8_t, LogonRecordSize>;
using RegistrationRecordBytes = std::array<uint8_t, RegistrationRecordSize>;

// A text too long for its field: what was kept.
struct CutField {
    std::string Name;
    std::size_t Kept = 0; // characters
};

// Packs into a zero-filled record; a text longer than its field minus the terminator is cut
// to fit and listed in cut (when given).
LogonRecordBytes PackLogonRecord(const ZVLogonRecord& record, std::vector<CutField>* cut = nullptr);
RegistrationRecordBytes PackRegistrationRecord(const ZVRegistrationRecord& record,
                                               std::vector<CutField>* cut = nullptr);

// Texts end at their first NUL or at the end of their field, whichever comes first.
ZVLogonRecord UnpackLogonRecord(const uint8_t* bytes);
ZVRegistrationRecord UnpackRegistrationRecord(const uint8_t* bytes);

// The reader's side: copies the record out of the block, then wipes the passwords in the
// block so that they do not stay readable in shared memory.
ZVLogonRecord TakeLogonRecord(uint8_t* block);
ZVRegistrationRecord TakeRegistrationRecord(uint8_t* block);

// Overwrites the bytes in a way the optimiser keeps.
void WipeBytes(void* data, std::size_t size);

} // namespace zv
