#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: tiny PNGs, one per colour type and
feature the loader treats differently (alpha, palette with and without
transparency, grey, 16 bits, interlacing, a tRNS colour key)."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(name, w, h, colour_type, depth, rows, extra=b"", interlace=0):
    raw = b"".join(b"\0" + r for r in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, interlace))
    data += extra
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


os.makedirs(HERE, exist_ok=True)
png("rgba_1x1.png", 1, 1, 6, 8, [b"\x10\x20\x30\x80"])
png("rgb_3x2_black.png", 3, 2, 2, 8, [b"\0\0\0\xff\0\0\0\xff\0", b"\0\0\xff\0\0\0\x01\x02\x03"])
png("palette_4x4_trns.png", 4, 4, 3, 8, [bytes([0, 1, 2, 3])] * 4,
    chunk(b"PLTE", b"\0\0\0\xff\0\0\0\xff\0\0\0\xff") + chunk(b"tRNS", b"\0\x80"))
png("palette_2x2_nokey.png", 2, 2, 3, 2, [b"\x40", b"\x90"],
    chunk(b"PLTE", b"\x10\x10\x10\xff\xff\xff\0\0\0"))
png("grey16_2x2.png", 2, 2, 0, 16, [b"\x00\x00\xff\xff", b"\x80\x00\x00\x01"])
png("greyalpha_2x1.png", 2, 1, 4, 8, [b"\x00\xff\x7f\x00"])
png("rgb_trns_2x2.png", 2, 2, 2, 8, [b"\x01\x02\x03\0\0\0", b"\x01\x02\x03\xff\xff\xff"],
    chunk(b"tRNS", b"\0\x01\0\x02\0\x03"))
png("rgb_8x8_interlaced.png", 8, 8, 2, 8, [bytes(range(i * 24, i * 24 + 24)) for i in range(8)],
    interlace=1)
png("rgba_12x8_tiles.png", 12, 8, 6, 8, [bytes((x * 20 + y * 30) % 256 for x in range(48)) for y in range(8)])
