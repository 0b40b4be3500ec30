/*
 * Builds PNG files in memory, byte by byte, and alters finished ones for decoder tests. Encode
 * turns pixels into filtered rows, wraps them in a zlib stream and frames each part as a chunk
 * with length and checksum; Write puts the result on disk. ClaimingSize, WithChunks and
 * WithImageData take such bytes and return changed ones, so they can be chained. For a stream that
 * inflates to much more than its size, Rows feeds ZlibWithZeros, whose result goes to
 * WithImageData.
 */
#include "tests/support/png_writer.h"

#include <algorithm>

#include "tests/support/files.h"

namespace testpng {
namespace {

void Put32(uint8_t* p, uint32_t v)
{
    // Most significant byte first, as PNG and the zlib trailer need: 0x01020304 goes out as 01 02
    // 03 04.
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
    // The checksum covers the type and the data but not the length, so it starts after the length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw)
{
    // The zlib header: deflate with a 32 KB window. The two bytes read as one number, 0x7801, must
    // be a multiple of 31.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // The body runs at least once, so empty input still gets a final block of length 0 and the
    // stream stays valid.
    do {
        // A stored block's length has 16 bits: 70000 bytes become blocks of 65535 and 4465.
        size_t len = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(len));
        z.push_back(uint8_t(len >> 8));
        // The length again with its bits inverted, which a decoder compares with the first.
        z.push_back(uint8_t(~len));
        z.push_back(uint8_t(~len >> 8));
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + len));
        pos += len;
    } while (pos < raw.size());
    // The Adler-32 of the uncompressed bytes: a starts at 1, and b sums the successive values of
    // a.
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
        // 0 - 1 is all ones and 0 - 0 is zero, so the polynomial is applied just when the bit
        // shifted out is set.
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

namespace {

// The rows (filter byte 0, then the pixels) and, for a palette, its colours.
std::vector<uint8_t> RawRows(const Image& image, Kind kind, std::vector<uint32_t>& palette)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < image.height; y++) {
        raw.push_back(0);   // filter: none
        for (int x = 0; x < image.width; x++) {
            uint32_t p = image.rgba[size_t(y) * image.width + x];
            if (kind == Kind::Palette) {
                // The shift drops alpha, so pixels that differ only in alpha share an entry. The
                // index fits a byte only up to 256 colours; Encode checks the count afterwards.
                auto it = std::find(palette.begin(), palette.end(), p >> 8);
                if (it == palette.end()) it = palette.insert(palette.end(), p >> 8);
                raw.push_back(uint8_t(it - palette.begin()));
                continue;
            }
            raw.push_back(uint8_t(p >> 24));
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            if (kind == Kind::Rgba) raw.push_back(uint8_t(p));
        }
    }
    return raw;
}

// Continues from an earlier checksum; a new one starts from 1.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t n)
{
    uint32_t a = adler & 0xffff, b = adler >> 16;
    for (size_t i = 0; i < n; i++) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Deflate's bits, least significant first; Huffman codes go in from their
// most significant bit.
struct Bits {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int count = 0;
    // Fewer than 8 bits stay in the buffer between calls. The value must have no bits above the
    // lowest n, or they would spoil what follows. Put(1, 1) and then Put(1, 2) leave binary 011
    // with count 3.
    void Put(uint32_t value, int n)
    {
        buffer |= value << count;
        count += n;
        while (count >= 8) {
            out.push_back(uint8_t(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    void Code(uint32_t code, int n)
    {
        for (int i = n - 1; i >= 0; i--) Put((code >> i) & 1, 1);
    }
    // Pads the last byte with zero bits, so bytes can be appended to out directly again.
    void Flush()
    {
        if (count) out.push_back(uint8_t(buffer));
        buffer = 0;
        count = 0;
    }
};

}  // namespace

std::vector<uint8_t> Rows(const Image& image, Kind kind)
{
    std::vector<uint32_t> palette;
    return RawRows(image, kind, palette);
}

std::vector<uint8_t> Chunk(const char type[4], const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    Chunk(out, type, data);
    return out;
}

std::vector<uint8_t> Encode(const Image& image, Kind kind)
{
    std::vector<uint32_t> palette;   // 0xRRGGBB
    const std::vector<uint8_t> raw = RawRows(image, kind, palette);
    if (palette.size() > 256) return {};

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, uint32_t(image.width));
    Put32(ihdr, uint32_t(image.height));
    const uint8_t colourType = kind == Kind::Rgba ? 6 : kind == Kind::Rgb ? 2 : 3;
    // 8 bits per sample, the colour type, then compression, filter and interlace methods, all 0.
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
    // Signature 8, length 4, type 4, data 13 and checksum 4 make 33 bytes. That puts the width at
    // 16, the height at 20 and the checksum at 29.
    if (png.size() < 33) return png;
    Put32(&png[16], width);
    Put32(&png[20], height);
    Put32(&png[29], Crc32(&png[12], 17));   // "IHDR" and its 13 data bytes
    return png;
}


std::vector<uint8_t> ZlibWithZeros(const std::vector<uint8_t>& data, uint64_t zeros)
{
    Bits bits;
    bits.out = {0x78, 0x01};
    // The data in stored blocks, none of them final.
    for (size_t pos = 0; pos < data.size(); pos += 65535) {
        const size_t len = std::min<size_t>(65535, data.size() - pos);
        // The leading 0 byte holds the three header bits (not final, stored) and the padding to
        // the byte boundary where the length must start.
        bits.out.insert(bits.out.end(), {0, uint8_t(len), uint8_t(len >> 8), uint8_t(~len), uint8_t(~len >> 8)});
        bits.out.insert(bits.out.end(), data.begin() + long(pos), data.begin() + long(pos + len));
    }
    // One final fixed Huffman block: a literal 0, then copies of the byte
    // before, 258 at a time (length code 285, distance code 0).
    bits.Put(1, 1);
    // Block type 1, fixed Huffman codes, follows the final bit.
    bits.Put(1, 2);
    uint64_t left = zeros;
    if (left > 0) {
        // The copies need a byte before them, even when data is empty. 600 zeros become this
        // literal, two copies (516 bytes) and 83 more literals.
        bits.Code(0x30, 8);
        left--;
    }
    for (; left >= 258; left -= 258) {
        // Codes 280 to 287 start at 0xc0 in 8 bits, so 285 is 0xc5. With 5 bits for the distance,
        // 13 bits give 258 bytes.
        bits.Code(0xc5, 8);
        bits.Code(0, 5);
    }
    for (; left > 0; left--) bits.Code(0x30, 8);
    bits.Code(0, 7);   // end of block
    bits.Flush();
    uint32_t adler = Adler32(1, data.data(), data.size());
    // n zeros leave the first sum and add n times it to the second.
    const uint32_t a = adler & 0xffff, b = uint32_t(((adler >> 16) + zeros % 65521 * a) % 65521);
    // The checksum starts on a byte boundary, so it must come after Flush.
    Put32(bits.out, (b << 16) | a);
    return bits.out;
}

std::vector<uint8_t> WithChunks(std::vector<uint8_t> png, const std::vector<uint8_t>& chunk, int count)
{
    const uint8_t idat[] = {'I', 'D', 'A', 'T'};
    auto at = std::search(png.begin(), png.end(), idat, idat + 4);
    // Without an IDAT the PNG comes back unchanged.
    if (at == png.end() || at - png.begin() < 4) return png;
    at -= 4;   // its length
    std::vector<uint8_t> chunks;
    for (int i = 0; i < count; i++) chunks.insert(chunks.end(), chunk.begin(), chunk.end());
    png.insert(at, chunks.begin(), chunks.end());
    return png;
}

std::vector<uint8_t> WithImageData(const std::vector<uint8_t>& png, const std::vector<uint8_t>& zlib)
{
    std::vector<uint8_t> out(png.begin(), png.begin() + std::min<long>(8, long(png.size())));
    bool written = false;
    // 12 bytes is the smallest chunk: length, type and checksum with no data.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 |
                                uint32_t(png[at + 2]) << 8 | png[at + 3];
        // A length that runs past the file is cut to its end, so the copy stays in bounds and the
        // loop ends.
        const size_t end = std::min(png.size(), at + 12 + size_t(length));
        const bool isIdat = std::equal(png.begin() + long(at + 4), png.begin() + long(at + 8), "IDAT");
        // The new chunk takes the place of the first IDAT and later ones are dropped. A PNG
        // without an IDAT gets none. Other chunks are copied as they are, checksums included.
        if (isIdat && !written) Chunk(out, "IDAT", zlib);
        if (!isIdat) out.insert(out.end(), png.begin() + long(at), png.begin() + long(end));
        written = written || isIdat;
        at = end;
    }
    return out;
}

}  // namespace testpng
