#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora. corpus/image: tiny PNGs, one per
colour type and feature the loader treats differently (alpha, palette with
and without transparency, grey, 16 bits, interlacing, a tRNS colour key).
corpus/mp3: a twentieth of a second of tone, made with sox (Debian packages
sox, libsox-fmt-mp3), at each MPEG version's rates, mono and stereo, one
behind an ID3v2 tag."""
import os
import struct
import subprocess
import tempfile
import zlib

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
HERE = os.path.join(CORPUS, "image")
MP3 = os.path.join(CORPUS, "mp3")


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


def mp3(name, rate, channels, bitrate=None, tag=b""):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "tone.mp3")
        compression = ["-C", str(bitrate)] if bitrate else []
        subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels)] + compression
                       + [out, "synth", "0.05", "sine", "440"], check=True)
        with open(out, "rb") as f:
            data = f.read()
    with open(os.path.join(MP3, name), "wb") as f:
        f.write(tag + data)


def id3v2(title):
    frame = b"TIT2" + struct.pack(">I", len(title) + 1) + b"\0\0" + b"\3" + title
    size = len(frame)
    syncsafe = bytes([(size >> 21) & 127, (size >> 14) & 127, (size >> 7) & 127, size & 127])
    return b"ID3\4\0\0" + syncsafe + frame


os.makedirs(MP3, exist_ok=True)
mp3("mpeg1_44100_stereo.mp3", 44100, 2)
mp3("mpeg1_48000_stereo_320k.mp3", 48000, 2, bitrate=320)
mp3("mpeg1_32000_mono.mp3", 32000, 1)
mp3("mpeg2_24000_mono.mp3", 24000, 1)
mp3("mpeg2_22050_stereo.mp3", 22050, 2)
mp3("mpeg25_8000_mono.mp3", 8000, 1)
mp3("id3v2_44100_mono.mp3", 44100, 1, tag=id3v2(b"seed"))
