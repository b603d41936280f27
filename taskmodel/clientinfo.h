#pragma once
// The machine's identity for the enterprise link: HKEY_LOCAL_MACHINE
// "Software\Velisk\Zentrova\Client" value "ClientID", made once from a new UUID.
#include <cstdint>
#include <string>

namespace zv {

class TZVClientInfo {
public:
    // Reads the identity, creating and storing it when the value is absent.
    TZVClientInfo();

    std::string ID; // empty when none could be read or stored
    bool Valid = false;
    int32_t UuidStatus = 0; // 0 success, 1824 the UUID is unique only on this computer

    std::string GetClientID();
    // The 12-character core used when the UUID is unique only on this computer.
    static std::string MakeFallbackID();
};

// The parts of a new identity, apart from the system calls that give their inputs.
namespace clientid {

// The 12 hexadecimal digits after the last "-" of a UUID's text form (lower case); empty
// when the text has no such part.
std::string CoreFromUuidText(const std::string& uuidText);
// Year, month and day digits (each below 10 plus 90), then the unique name's prefix and
// digits, padded with "0" to 12 characters. uniqueFileName is the bare name ("ZV1A2B.TMP").
std::string FallbackCore(int year, int month, int day, const std::string& uniqueFileName);
// core + month and second, two digits each.
std::string WithMonthAndSecond(const std::string& core, int month, int second);

} // namespace clientid

} // namespace zv
