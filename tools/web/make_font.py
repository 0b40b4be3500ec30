#!/usr/bin/python3
"""The browser build's font: Noto Sans Mono CJK JP (Debian's fonts-noto-cjk,
SIL Open Font License 1.1), cut down to the characters the game draws and
renamed PALVO Gothic, as the licence asks of a modified version.

A monospaced Japanese gothic, as the desktop's: Latin at half width, kana
and kanji at full. The whole face is 16 MB; the title waits for the font.

  tools/web/make_font.py           writes data/web/palvo-gothic.otf and
                                   palvo-gothic.chars (what it covers)
  tools/web/make_font.py --check   fails when a text of the game's sources
                                   has a character the font lacks (needs no
                                   font tools: it reads palvo-gothic.chars)

Needs Debian's python3-fonttools and fonts-noto-cjk to write; run it again
after adding a text with a new character, and commit both files.
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCE = pathlib.Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
FACE = "Noto Sans Mono CJK JP"
OUT = ROOT / "data/web/palvo-gothic.otf"
CHARS = ROOT / "data/web/palvo-gothic.chars"
LICENCE = ROOT / "data/web/palvo-gothic-OFL.txt"
DEBIAN_COPYRIGHT = pathlib.Path("/usr/share/doc/fonts-noto-cjk/copyright")
FAMILY = "PALVO Gothic"
POSTSCRIPT = "PALVOGothic-Regular"


def wanted():
    """Printable ASCII (formatted numbers, any Latin text) and every other
    character in the game's and scenes' sources."""
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for folder in ("game", "scenes"):
        for path in sorted((ROOT / folder).glob("*.*")):
            chars |= {c for c in path.read_text(encoding="utf-8") if ord(c) > 0x7F}
    return "".join(sorted(chars))


def check():
    have = set(CHARS.read_text(encoding="utf-8"))
    missing = "".join(c for c in wanted() if c not in have)
    if missing:
        sys.exit(f"make_font: {OUT.name} lacks {missing!r}: run tools/web/make_font.py and commit")
    print(f"make_font: {OUT.name} covers every character the game draws")


def licence(copyright):
    """The OFL as Debian's package carries it, after the font's own notice."""
    lines = DEBIAN_COPYRIGHT.read_text(encoding="utf-8").splitlines()
    text = []
    for i, line in enumerate(lines):
        # The stand-alone paragraph: its name, then the text indented.
        if line.strip() == "License: SIL-1.1" and i + 1 < len(lines) and lines[i + 1].startswith(" "):
            for body in lines[i + 1:]:
                if not body.startswith(" "):
                    break
                text.append("" if body.strip() == "." else body[1:])
            break
    if not text:
        sys.exit(f"make_font: no SIL-1.1 licence text in {DEBIAN_COPYRIGHT}")
    head = [f"{FAMILY}: {copyright}",
            "Modified from Noto Sans Mono CJK JP (only the characters PALVO puzzle draws,",
            "and renamed) and distributed under the same licence:", ""]
    return "\n".join(head + text).rstrip() + "\n"


def make():
    from fontTools import subset
    from fontTools.ttLib import TTCollection

    collection = TTCollection(str(SOURCE))
    fonts = [f for f in collection.fonts if f["name"].getDebugName(1) == FACE]
    if not fonts:
        sys.exit(f"make_font: no face {FACE!r} in {SOURCE}")
    font = fonts[0]
    text = wanted()
    missing = "".join(c for c in text if ord(c) not in font.getBestCmap())
    if missing:
        sys.exit(f"make_font: {FACE} lacks {missing!r}")
    options = subset.Options()
    options.layout_features = []       # drawn one glyph after another
    options.name_IDs = [0, 13, 14]     # copyright and licence; the names are new
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)

    # A modified version under the OFL: a name of its own everywhere a
    # font names itself (the name table and the CFF table's own).
    names = font["name"]
    original = "Derived from Noto Sans Mono CJK JP Regular: only the characters PALVO puzzle draws."
    for record_id, value in ((1, FAMILY), (2, "Regular"), (3, f"{POSTSCRIPT};subset"),
                             (4, f"{FAMILY} Regular"), (6, POSTSCRIPT), (10, original)):
        names.setName(value, record_id, 3, 1, 0x409)
        names.setName(value, record_id, 1, 0, 0)
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    cff.fontNames = [POSTSCRIPT]
    top.FullName = f"{FAMILY} Regular"
    top.FamilyName = FAMILY
    if hasattr(top, "CIDFontName"):
        top.CIDFontName = POSTSCRIPT
    font.recalcTimestamp = False       # the same bytes each run
    font.save(str(OUT))
    CHARS.write_text(text + "\n", encoding="utf-8")
    LICENCE.write_text(licence(names.getDebugName(0)), encoding="utf-8")
    print(f"make_font: wrote {OUT} ({OUT.stat().st_size} bytes, {len(text)} characters)")


if __name__ == "__main__":
    check() if sys.argv[1:] == ["--check"] else make()
