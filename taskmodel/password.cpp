/*
 * Frames a password as upper-case hexadecimal pairs between two fixed markers, and checks and
 * removes that frame when reading it back.
 */
#include "taskmodel/password.h"

namespace zv {
namespace {

constexpr char Digits[] = "0123456789ABCDEF";
constexpr std::string_view FrameStart("~\x08", 2);
// Written as two literals because \x08 followed by 0 in one literal would be read as a longer
// hexadecimal escape.
constexpr std::string_view FrameEnd("0\x08" "0", 3);

// Only upper-case digits count, so a body in lower-case hexadecimal is not taken as coded.
int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string HexEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        out += Digits[b >> 4];
        out += Digits[b & 15];
    }
    return out;
}

bool IsHexPairs(std::string_view text) {
    if (text.size() % 2 != 0)
        return false;
    for (char c : text)
        if (DigitValue(c) < 0)
            return false;
    return true;
}

std::string HexDecode(std::string_view text) {
    if (!IsHexPairs(text))
        return {};
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2)
        out += static_cast<char>(DigitValue(text[i]) * 16 + DigitValue(text[i + 1]));
    return out;
}

// For example "ab" becomes the start marker, then "6162", then the end marker.
std::string EncodePassword(std::string_view password) {
    std::string out(FrameStart);
    out += HexEncode(password);
    out += FrameEnd;
    return out;
}

bool IsCodedPassword(std::string_view text) {
    if (text.size() < FrameStart.size() + FrameEnd.size() || text.substr(0, 2) != FrameStart ||
        text.substr(text.size() - 3) != FrameEnd)
        return false;
    // The body lies between the 2-byte start and the 3-byte end; an empty body still counts, so
    // the bare frame decodes to an empty password.
    return IsHexPairs(text.substr(2, text.size() - 5));
}

std::string DecodePassword(std::string_view text) {
    if (!IsCodedPassword(text))
        return std::string(text);
    return HexDecode(text.substr(2, text.size() - 5));
}

} // namespace zv
