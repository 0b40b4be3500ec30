#!/usr/bin/env python3
"""Writes data/windows/palvo-puzzle.ico from the desktop icon's PNGs.

Every size is kept as the PNG it is (Windows Vista and later read PNG
entries), so the icon is the same art, byte for byte. Run it again when
data/icons/hicolor/*/apps/org.palvo.puzzle.png change.
"""
import pathlib
import struct

root = pathlib.Path(__file__).resolve().parents[2]
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [(n, (root / f"data/icons/hicolor/{n}x{n}/apps/org.palvo.puzzle.png").read_bytes()) for n in sizes]
out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
offset = 6 + 16 * len(images)
for n, png in images:
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", png[16:24]) == (n, n), n
    out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
for _, png in images:
    out += png
target = root / "data/windows/palvo-puzzle.ico"
target.parent.mkdir(exist_ok=True)
target.write_bytes(out)
