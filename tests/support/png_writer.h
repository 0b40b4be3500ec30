// Writes small RGBA PNG files for test fixtures, with no library behind it,
// so tests can make exactly the pixels they check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testpng {

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;   // 0xRRGGBBAA, row-major
    uint32_t& at(int x, int y) { return rgba[size_t(y) * width + x]; }
};

Image Filled(int width, int height, uint32_t rgba);
// Encodes the image (colour type 6, stored deflate blocks). False on I/O error.
bool Write(const std::string& path, const Image& image);
// The encoded bytes, for tests that corrupt them.
std::vector<uint8_t> Encode(const Image& image);

}  // namespace testpng
