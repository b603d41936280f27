// The screenshot writer's PNG: chunk layout, checksums, and pixels that read back.
#include <gtest/gtest.h>

#include <cstring>

#include "uidriver/png.h"

using namespace zv::uidriver;

namespace {

// Reads a big-endian 32-bit value, the byte order of PNG lengths, sizes and CRCs.
std::uint32_t U32(const std::string& s, size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

struct Chunk {
    std::string type;
    std::string data;
};

// Splits a PNG into chunks, checking each chunk's CRC on the way.
std::vector<Chunk> ReadChunks(const std::string& png) {
    std::vector<Chunk> chunks;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    size_t at = 8;
    // Twelve bytes frame each chunk: the length, the type and the CRC.
    while (at + 12 <= png.size()) {
        std::uint32_t length = U32(png, at);
        std::string body = png.substr(at + 4, 4 + length);
        // The CRC follows the type and data. It is checked over body, so a length that is wrong
        // shows up as a CRC mismatch.
        std::uint32_t crc = U32(png, at + 8 + length);
        EXPECT_EQ(crc, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size())) << body.substr(0, 4);
        chunks.push_back({body.substr(0, 4), body.substr(4)});
        at += 12 + length;
    }
    // Landing exactly on the end catches trailing bytes as well as a truncated last chunk.
    EXPECT_EQ(at, png.size());
    return chunks;
}

// Inflates a zlib stream made only of stored blocks.
std::string InflateStored(const std::string& z) {
    // The two header bytes read as a big-endian number must be a multiple of 31: 0x78, 0x01 gives
    // 30721, which is 31 times 991.
    EXPECT_EQ((std::uint8_t(z[0]) * 256 + std::uint8_t(z[1])) % 31, 0) << "zlib header check";
    std::string out;
    size_t at = 2;
    for (;;) {
        std::uint8_t header = std::uint8_t(z.at(at));
        // Bits 1 and 2 hold the block type, 0 for stored; bit 0, tested below, ends the loop.
        EXPECT_EQ(header & 6, 0) << "stored block";
        size_t len = std::uint8_t(z[at + 1]) | (std::uint8_t(z[at + 2]) << 8);
        size_t nlen = std::uint8_t(z[at + 3]) | (std::uint8_t(z[at + 4]) << 8);
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        out += z.substr(at + 5, len);
        at += 5 + len;
        if (header & 1)
            break;
    }
    // The stream must end right after the Adler-32 of everything inflated.
    EXPECT_EQ(U32(z, at), Adler32(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
    EXPECT_EQ(at + 4, z.size());
    return out;
}

} // namespace

TEST(Png, KnownChecksums) {
    const char* text = "123456789";
    auto bytes = reinterpret_cast<const std::uint8_t*>(text);
    // Standard check values of CRC-32 and Adler-32 for the nine digits.
    EXPECT_EQ(Crc32(bytes, 9), 0xCBF43926u);
    EXPECT_EQ(Adler32(bytes, 9), 0x091E01DEu);
}

TEST(Png, PixelsReadBackFromImagesOfEverySize) {
    // 1x1, an odd width, and one large enough to need several stored blocks.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{200, 120}}) {
        std::vector<std::uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<std::uint8_t>(i * 7);
        std::string png = EncodePng(w, h, rgb);
        auto chunks = ReadChunks(png);
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(U32(chunks[0].data, 0), std::uint32_t(w));
        EXPECT_EQ(U32(chunks[0].data, 4), std::uint32_t(h));
        EXPECT_EQ(chunks[0].data.substr(8), std::string("\x08\x02\x00\x00\x00", 5));
        EXPECT_EQ(chunks[1].type, "IDAT");
        EXPECT_EQ(chunks[2].type, "IEND");
        std::string raw = InflateStored(chunks[1].data);
        // Each row is one filter byte plus 3 bytes per pixel: for 3x2 that is 2 * 10 = 20 bytes.
        ASSERT_EQ(raw.size(), static_cast<size_t>(h) * (w * 3 + 1));
        for (int y = 0; y < h; ++y) {
            EXPECT_EQ(raw[static_cast<size_t>(y) * (w * 3 + 1)], 0) << "filter byte";
            EXPECT_EQ(0, std::memcmp(raw.data() + y * (w * 3 + 1) + 1, rgb.data() + y * w * 3, w * 3));
        }
    }
}

TEST(Png, RefusesSizesThatDoNotMatchThePixels) {
    EXPECT_TRUE(EncodePng(0, 1, {}).empty());
    // 2x2 RGB needs 12 bytes, so 5 must be refused.
    EXPECT_TRUE(EncodePng(2, 2, std::vector<std::uint8_t>(5)).empty());
}
