#pragma once
// Coding of stored passwords: "~", 0x08, two hexadecimal digits per byte, "0", 0x08, "0".
// It keeps passwords out of plain sight in files; it is no encryption.
#include <string>
#include <string_view>

namespace zv {

std::string HexEncode(std::string_view text);
// One byte per pair of upper-case hexadecimal digits; empty when the text is not such pairs.
std::string HexDecode(std::string_view text);
bool IsHexPairs(std::string_view text);

std::string EncodePassword(std::string_view password);
// Text without the frame, or with a body that is not hexadecimal pairs, comes back unchanged.
std::string DecodePassword(std::string_view text);
bool IsCodedPassword(std::string_view text);

} // namespace zv
