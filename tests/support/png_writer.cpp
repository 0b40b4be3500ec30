/*
 * Builds PNG files in memory. Encode lays pixels out as rows, wraps them in a zlib stream of
 * uncompressed blocks, and frames the parts as chunks with length and checksum. Write stores the
 * result, and ClaimingSize patches the header of a finished file. An empty result from Encode
 * means failure, which Write passes on as false.
 */
#include "tests/support/png_writer.h"

#include <algorithm>

#include "tests/support/files.h"

namespace testpng {
namespace {

void Put32(uint8_t* p, uint32_t v)
{
    // Most significant byte first, as PNG requires: 0x01020304 becomes 01 02 03 04.
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    Put32(&out[out.size() - 4], v);
}

void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    Put32(out, uint32_t(data.size()));
    // The checksum covers the type and data but not the length, so its range starts here.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // The body runs at least once, so empty input still gets a final block. 70000 bytes make two
    // blocks: 65535 with flag 0, then 4465 with flag 1.
    do {
        size_t len = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its bitwise complement: 5 is stored as 05 00
        // FA FF.
        z.push_back(uint8_t(len));
        z.push_back(uint8_t(len >> 8));
        z.push_back(uint8_t(~len));
        z.push_back(uint8_t(~len >> 8));
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + len));
        pos += len;
    } while (pos < raw.size());
    // Adler-32 runs over the raw bytes, not the block headers. A single byte 1 gives a = 2 and b =
    // 2, stored as 00 02 00 02.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    return z;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t n)
{
    uint32_t crc = ~0u;
    for (size_t i = 0; i < n; i++) {
        crc ^= data[i];
        // The subtraction yields all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

Image Filled(int width, int height, uint32_t rgba)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * height, rgba);
    return image;
}

std::vector<uint8_t> Encode(const Image& image, Kind kind)
{
    std::vector<uint32_t> palette;   // 0xRRGGBB
    std::vector<uint8_t> raw;
    for (int y = 0; y < image.height; y++) {
        raw.push_back(0);   // filter: none
        for (int x = 0; x < image.width; x++) {
            uint32_t p = image.rgba[size_t(y) * image.width + x];
            if (kind == Kind::Palette) {
                // Alpha is shifted out before the lookup, so pixels that differ only in alpha
                // share an entry.
                auto it = std::find(palette.begin(), palette.end(), p >> 8);
                if (it == palette.end()) it = palette.insert(palette.end(), p >> 8);
                // Past 256 colours this index wraps, but the size check after the loops then
                // discards the whole result.
                raw.push_back(uint8_t(it - palette.begin()));
                continue;
            }
            raw.push_back(uint8_t(p >> 24));
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            if (kind == Kind::Rgba) raw.push_back(uint8_t(p));
        }
    }
    if (palette.size() > 256) return {};

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, uint32_t(image.width));
    Put32(ihdr, uint32_t(image.height));
    const uint8_t colourType = kind == Kind::Rgba ? 6 : kind == Kind::Rgb ? 2 : 3;
    ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
    Chunk(out, "IHDR", ihdr);
    if (kind == Kind::Palette) {
        std::vector<uint8_t> plte;
        for (uint32_t c : palette) plte.insert(plte.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        Chunk(out, "PLTE", plte);
    }
    Chunk(out, "IDAT", Zlib(raw));
    Chunk(out, "IEND", {});
    return out;
}

bool Write(const std::string& path, const Image& image, Kind kind)
{
    std::vector<uint8_t> bytes = Encode(image, kind);
    return !bytes.empty() && testfiles::WriteBytes(path, bytes);
}

std::vector<uint8_t> ClaimingSize(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4);
    // shorter input comes back unchanged.
    if (png.size() < 33) return png;
    Put32(&png[16], width);
    Put32(&png[20], height);
    Put32(&png[29], Crc32(&png[12], 17));   // "IHDR" and its 13 data bytes
    return png;
}

}  // namespace testpng
