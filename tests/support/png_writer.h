// Writes small PNG files for test fixtures, with no library behind it, so
// tests make exactly the pixels they check, in each kind the game reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testpng {

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;   // 0xRRGGBBAA, row-major
    uint32_t& at(int x, int y) { return rgba[size_t(y) * width + x]; }
};

// Rgba: colour type 6. Rgb: type 2, alpha dropped. Palette: type 3, one
// opaque entry per distinct colour in order of appearance (at most 256).
enum class Kind { Rgba, Rgb, Palette };

Image Filled(int width, int height, uint32_t rgba);
// The encoded bytes (stored deflate blocks), for tests that corrupt them.
std::vector<uint8_t> Encode(const Image& image, Kind kind = Kind::Rgba);
// False on I/O error or a palette of more than 256 colours.
bool Write(const std::string& path, const Image& image, Kind kind = Kind::Rgba);

// The CRC-32 of PNG chunks (and zlib's crc32).
uint32_t Crc32(const uint8_t* data, size_t n);

// The PNG with its header claiming width x height, the header's checksum
// made right again, so only the size is a lie.
std::vector<uint8_t> ClaimingSize(std::vector<uint8_t> png, uint32_t width, uint32_t height);

// For decompression bombs: a file small on disk that inflates to much.
// The rows Encode compresses, each with its filter byte.
std::vector<uint8_t> Rows(const Image& image, Kind kind = Kind::Rgba);
// A zlib stream of data and then `zeros` zero bytes, the zeros at about
// 160 to 1 (runs of fixed Huffman codes).
std::vector<uint8_t> ZlibWithZeros(const std::vector<uint8_t>& data, uint64_t zeros);
// One chunk, length and checksum included.
std::vector<uint8_t> Chunk(const char type[4], const std::vector<uint8_t>& data);
// The PNG with `count` copies of chunk inserted before its first IDAT.
std::vector<uint8_t> WithChunks(std::vector<uint8_t> png, const std::vector<uint8_t>& chunk, int count);
// The PNG with its image data replaced by one IDAT holding zlib.
std::vector<uint8_t> WithImageData(const std::vector<uint8_t>& png, const std::vector<uint8_t>& zlib);

}  // namespace testpng
