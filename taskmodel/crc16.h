#pragma once
// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR), a nibble at a time.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv {

// The 16-entry table of the reflected polynomial, one entry per nibble value.
extern const uint16_t Crc16NibbleTable[16];

// CRC of count + 1 bytes from data: the caller passes a text's length, so its terminating
// NUL is always part of the checksum. data[count] must be readable.
uint16_t Crc16Update(uint16_t start, const char* data, size_t count);

// The same checksum for a text that need not be NUL-terminated: the text, then one 0x00.
uint16_t Crc16OfText(std::string_view text, uint16_t start = 0);

// Plain CRC-16/ARC of exactly these bytes.
uint16_t Crc16Bytes(std::string_view bytes, uint16_t start = 0);

// The CRC of A followed by B from the CRCs of each (both started from 0) and the length of B:
// a file's checksum put together from the checksums of its records.
uint16_t Crc16Combine(uint16_t first, uint16_t second, uint64_t secondLength);

} // namespace zv
