/*
 * Encodes an RGB pixel buffer as a PNG without a compression library. EncodePng puts a filter byte
 * before each scan line, wraps the lines in a zlib stream of stored deflate blocks closed by their
 * Adler-32 sum, then frames the signature and the IHDR, IDAT and IEND chunks. Each chunk gets a
 * big-endian length and a CRC from Crc32, whose table is built once, on first use.
 */
#include "uidriver/png.h"

#include <algorithm>
#include <array>

namespace zv::uidriver {

namespace {

const std::array<std::uint32_t, 256>& CrcTable() {
    // Built by the lambda on the first call only; every later Crc32 reads this one table.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void PutU32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The length counts the data alone, while the CRC covers the four type bytes plus the data, so
// both are taken from body.
void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    PutU32(out, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

} // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    const auto& table = CrcTable();
    // Inverting on entry and exit lets a result be passed back as crc to continue over more bytes.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t a = 1, b = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Reducing after every byte keeps a and b below 65521, so neither overflows 32 bits
        // however long the input.
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // Example: 2x2 needs exactly 12 bytes; 5 bytes, or a zero side, returns an empty string.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
        return {};
    // Raw scan lines, each led by filter type 0.
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> raw;
    raw.reserve((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(y * stride),
                   rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    // zlib header (deflate, 32K window, no dictionary), stored blocks of at most 65535 bytes.
    std::string z;
    z.push_back(static_cast<char>(0x78));
    z.push_back(static_cast<char>(0x01));
    std::size_t pos = 0;
    // Never empty here, since each row adds at least 4 bytes. Example: 200x120 gives 120 rows of
    // 601 bytes, 72120 in all, written as blocks of 65535 and 6585.
    do {
        std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + len == raw.size();
        // Block header byte: bit 0 marks the last block, and the two type bits stay 0 for stored.
        z.push_back(static_cast<char>(last ? 1 : 0));
        // The length is little-endian, followed by its ones' complement, as stored blocks require.
        z.push_back(static_cast<char>(len & 0xFF));
        z.push_back(static_cast<char>(len >> 8));
        z.push_back(static_cast<char>(~len & 0xFF));
        z.push_back(static_cast<char>((~len >> 8) & 0xFF));
        z.append(reinterpret_cast<const char*>(raw.data()) + pos, len);
        pos += len;
    } while (pos < raw.size());
    // The zlib trailer is the Adler-32 of the uncompressed data, big-endian, unlike the block
    // lengths.
    PutU32(z, Adler32(raw.data(), raw.size()));

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace zv::uidriver
