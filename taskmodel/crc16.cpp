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

// Two nibble steps folded into one table entry per byte value: the same checksum, half the work
// for the megabytes of a large task file.
// Slices of eight bytes: Entry[k][b] is the CRC of byte b followed by k zero bytes.
struct ByteTable {
    uint16_t Entry[8][256];
    ByteTable() {
        for (int b = 0; b < 256; ++b)
            Entry[0][b] = Step(0, static_cast<uint8_t>(b));
        for (int k = 1; k < 8; ++k)
            for (int b = 0; b < 256; ++b)
                Entry[k][b] = static_cast<uint16_t>((Entry[k - 1][b] >> 8) ^ Entry[0][Entry[k - 1][b] & 0xFF]);
    }
};

const ByteTable& Bytes() {
    static const ByteTable table;
    return table;
}

} // namespace

uint16_t Crc16Bytes(std::string_view bytes, uint16_t start) {
    const auto& t = Bytes().Entry;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    uint32_t crc = start;
    while (n >= 8) {
        const uint32_t x = crc ^ (p[0] | (p[1] << 8));
        crc = t[7][x & 0xFF] ^ t[6][(x >> 8) & 0xFF] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
              t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return static_cast<uint16_t>(crc);
}

namespace {

// Polynomials modulo the CRC's, in its reflected form: bit 15 stands for x^0.
constexpr uint16_t ReflectedPoly = 0xA001;

uint16_t MultiplyModPoly(uint16_t a, uint16_t b) {
    uint16_t product = 0;
    for (uint16_t m = 0x8000; m != 0; m >>= 1) {
        if (a & m)
            product ^= b;
        b = static_cast<uint16_t>((b & 1) ? (b >> 1) ^ ReflectedPoly : b >> 1);
    }
    return product;
}

// x^(2^k) modulo the polynomial, k = 0..63.
struct PowerTable {
    uint16_t Entry[64];
    PowerTable() {
        Entry[0] = 0x4000; // x^1
        for (int k = 1; k < 64; ++k)
            Entry[k] = MultiplyModPoly(Entry[k - 1], Entry[k - 1]);
    }
};

// x^(8 n) modulo the polynomial: what n zero bytes do to a CRC.
uint16_t PowerOfBytes(uint64_t n) {
    static const PowerTable table;
    uint16_t p = 0x8000; // x^0
    for (int k = 3; n != 0; n >>= 1, ++k)
        if (n & 1)
            p = MultiplyModPoly(table.Entry[k], p);
    return p;
}

} // namespace

uint16_t Crc16Combine(uint16_t first, uint16_t second, uint64_t secondLength) {
    // Records of a task file mostly share a few lengths: keep the last shift.
    thread_local uint64_t lastLength = 0;
    thread_local uint16_t lastPower = 0x8000;
    if (secondLength != lastLength) {
        lastPower = PowerOfBytes(secondLength);
        lastLength = secondLength;
    }
    return static_cast<uint16_t>(MultiplyModPoly(first, lastPower) ^ second);
}

uint16_t Crc16Update(uint16_t start, const char* data, size_t count) {
    return Crc16Bytes(std::string_view(data, count + 1), start);
}

uint16_t Crc16OfText(std::string_view text, uint16_t start) { return Step(Crc16Bytes(text, start), 0); }

} // namespace zv
