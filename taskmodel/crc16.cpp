#include "taskmodel/crc16.h"

namespace zv {

const uint16_t Crc16NibbleTable[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                       0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};

namespace {

inline uint16_t Step(uint16_t crc, uint8_t byte) {
    crc = static_cast<uint16_t>((crc >> 4) ^ Crc16NibbleTable[(crc ^ byte) & 15]);
    crc = static_cast<uint16_t>((crc >> 4) ^ Crc16NibbleTable[(crc ^ (byte >> 4)) & 15]);
    return crc;
}

} // namespace

uint16_t Crc16Bytes(std::string_view bytes, uint16_t start) {
    uint16_t crc = start;
    for (char c : bytes)
        crc = Step(crc, static_cast<uint8_t>(c));
    return crc;
}

uint16_t Crc16Update(uint16_t start, const char* data, size_t count) {
    return Crc16Bytes(std::string_view(data, count + 1), start);
}

uint16_t Crc16OfText(std::string_view text, uint16_t start) { return Step(Crc16Bytes(text, start), 0); }

} // namespace zv
