#pragma once
// A small PNG writer for screenshots: 8-bit RGB, no filtering, zlib stream of stored
// (uncompressed) deflate blocks. Readable by any viewer; size is no concern here.
#include <cstdint>
#include <string>
#include <vector>

namespace zv::uidriver {

// rgb holds width * height * 3 bytes, rows top to bottom. Empty result for bad sizes.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
std::uint32_t Adler32(const std::uint8_t* data, std::size_t size);

} // namespace zv::uidriver
