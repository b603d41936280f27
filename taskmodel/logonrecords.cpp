/*
 * Copies the two shared-block records between their C++ structs and fixed byte layouts, field by
 * field at the offsets and widths set in the header. Texts go in through PutText and out through
 * GetText, integers through PutInt and GetInt as four little-endian bytes. The Take functions are
 * the reading side: they unpack first and only then wipe the password fields in the block.
 */
#include "taskmodel/logonrecords.h"

#include <algorithm>
#include <cstring>

namespace zv {

namespace {

void PutText(uint8_t* record, const RecordField& field, const std::string& text, std::vector<CutField>* cut) {
    // Up to the first NUL of the text: what follows it could never be read back.
    const std::size_t length = std::min(text.find('\0'), text.size());
    // At most Width - 1 bytes are kept so the terminator still fits: a 30-character user name in
    // the 25-byte field keeps 24 and is listed as User name with Kept 24; a text that fits adds no
    // entry.
    const std::size_t kept = std::min(length, field.Width - 1);
    if (kept < length && cut)
        cut->push_back({field.Name, kept});
    std::memcpy(record + field.Offset, text.data(), kept);
    // The terminator lands inside the field even when the text is cut, at Offset + Width - 1 at
    // the latest, so a packed text never touches the next field.
    record[field.Offset + kept] = 0;
}

void PutInt(uint8_t* record, std::size_t offset, int32_t value) {
    // The cast keeps the two's-complement bits, so negative values round-trip; the low byte goes
    // first, so 1 is stored as 01 00 00 00.
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

std::string GetText(const uint8_t* record, const RecordField& field) {
    const char* start = reinterpret_cast<const char*>(record + field.Offset);
    // The search is bounded by the field width, so a field with no NUL yields all Width bytes and
    // never reads into the next field.
    const void* end = std::memchr(start, 0, field.Width);
    return std::string(start, end ? static_cast<const char*>(end) - start : field.Width);
}

int32_t GetInt(const uint8_t* record, std::size_t offset) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

} // namespace

void WipeBytes(void* data, std::size_t size) {
    // Writing through a volatile pointer makes each store observable, so the compiler cannot drop
    // the loop even when the bytes are never read again.
    volatile auto* p = static_cast<volatile uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

LogonRecordBytes PackLogonRecord(const ZVLogonRecord& r, std::vector<CutField>* cut) {
    // The value-initialised array starts all zero, so the bytes after each terminator are zero as
    // well.
    LogonRecordBytes bytes{};
    uint8_t* p = bytes.data();
    PutText(p, logonrec::UserName, r.UserName, cut);
    PutText(p, logonrec::Password, r.Password, cut);
    PutText(p, logonrec::Server, r.Server, cut);
    PutInt(p, logonrec::Remember, r.Remember);
    PutText(p, logonrec::ClientName, r.ClientName, cut);
    PutInt(p, logonrec::AttemptLogon, r.AttemptLogon);
    PutInt(p, logonrec::ConnectionType, r.ConnectionType);
    PutText(p, logonrec::DialUpName, r.DialUpName, cut);
    return bytes;
}

RegistrationRecordBytes PackRegistrationRecord(const ZVRegistrationRecord& r, std::vector<CutField>* cut) {
    RegistrationRecordBytes bytes{};
    uint8_t* p = bytes.data();
    PutText(p, regrec::UserName, r.UserName, cut);
    PutText(p, regrec::UserPassword, r.UserPassword, cut);
    PutText(p, regrec::UserDescription, r.UserDescription, cut);
    PutText(p, regrec::MachineName, r.MachineName, cut);
    PutText(p, regrec::MachineDescription, r.MachineDescription, cut);
    PutText(p, regrec::AdminName, r.AdminName, cut);
    PutText(p, regrec::AdminPassword, r.AdminPassword, cut);
    PutText(p, regrec::Server, r.Server, cut);
    PutInt(p, regrec::ConnectionType, r.ConnectionType);
    PutText(p, regrec::DialUpName, r.DialUpName, cut);
    return bytes;
}

ZVLogonRecord UnpackLogonRecord(const uint8_t* p) {
    ZVLogonRecord r;
    r.UserName = GetText(p, logonrec::UserName);
    r.Password = GetText(p, logonrec::Password);
    r.Server = GetText(p, logonrec::Server);
    r.Remember = GetInt(p, logonrec::Remember);
    r.ClientName = GetText(p, logonrec::ClientName);
    r.AttemptLogon = GetInt(p, logonrec::AttemptLogon);
    r.ConnectionType = GetInt(p, logonrec::ConnectionType);
    r.DialUpName = GetText(p, logonrec::DialUpName);
    return r;
}

ZVRegistrationRecord UnpackRegistrationRecord(const uint8_t* p) {
    ZVRegistrationRecord r;
    r.UserName = GetText(p, regrec::UserName);
    r.UserPassword = GetText(p, regrec::UserPassword);
    r.UserDescription = GetText(p, regrec::UserDescription);
    r.MachineName = GetText(p, regrec::MachineName);
    r.MachineDescription = GetText(p, regrec::MachineDescription);
    r.AdminName = GetText(p, regrec::AdminName);
    r.AdminPassword = GetText(p, regrec::AdminPassword);
    r.Server = GetText(p, regrec::Server);
    r.ConnectionType = GetInt(p, regrec::ConnectionType);
    r.DialUpName = GetText(p, regrec::DialUpName);
    return r;
}

ZVLogonRecord TakeLogonRecord(uint8_t* block) {
    ZVLogonRecord r = UnpackLogonRecord(block);
    // Unpacking comes first because the wipe destroys the password; only the password field is
    // cleared, the other texts stay in the block, which must hold at least LogonRecordSize bytes.
    WipeBytes(block + logonrec::Password.Offset, logonrec::Password.Width);
    return r;
}

ZVRegistrationRecord TakeRegistrationRecord(uint8_t* block) {
    ZVRegistrationRecord r = UnpackRegistrationRecord(block);
    WipeBytes(block + regrec::UserPassword.Offset, regrec::UserPassword.Width);
    WipeBytes(block + regrec::AdminPassword.Offset, regrec::AdminPassword.Width);
    return r;
}

} // namespace zv
