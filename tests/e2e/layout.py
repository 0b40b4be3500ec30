#!/usr/bin/env python3
"""The screen layout as the game has it: every constant of game/layout.h by
name, for scripts that cannot include the header.

    int32_t     -> int
    Point       -> (x, y)
    Rect        -> (left, top, right, bottom)
    BoardLayout -> (origin x, origin y, cell width, cell height)
    arrays      -> lists of those

On the command line, for shell scripts:
    layout.py NAME [INDEX]          the values, space-separated
    layout.py centre NAME [INDEX]   the centre of a Rect, "x y"
"""
import os
import re
import sys

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game", "layout.h")
_SIZES = {"int32_t": 1, "Point": 2, "Rect": 4, "BoardLayout": 4}


def read(path=HEADER):
    with open(path) as f:
        text = re.sub(r"//[^\n]*", "", f.read())
    layout = {}
    declaration = re.compile(r"constexpr\s+(%s)\s+(\w+)\s*(\[\d+\])?\s*(?:=\s*([^;]*)|(\{[^;]*\}));"
                             % "|".join(_SIZES))
    for m in declaration.finditer(text):
        kind, name, array = m.group(1), m.group(2), m.group(3)
        numbers = [int(n) for n in re.findall(r"-?\d+", m.group(4) or m.group(5))]
        size = _SIZES[kind]
        items = [tuple(numbers[i:i + size]) for i in range(0, len(numbers), size)]
        if size == 1:
            items = [n[0] for n in items]
        if array:
            value = items
            if len(value) != int(array[1:-1]):
                raise ValueError("%s: %d items, not %s" % (name, len(value), array))
        else:
            if len(items) != 1:
                raise ValueError("%s: cannot read %r" % (name, m.group(0)))
            value = items[0]
        layout[name] = value
    return layout


LAYOUT = read()


def centre(rect):
    """The middle of a (left, top, right, bottom) rectangle, as the game
    tests click it."""
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def _main(argv):
    want_centre = argv[:1] == ["centre"]
    if want_centre:
        argv = argv[1:]
    if not 1 <= len(argv) <= 2 or argv[0] not in LAYOUT:
        sys.exit("usage: layout.py [centre] NAME [INDEX]; names: " + " ".join(sorted(LAYOUT)))
    value = LAYOUT[argv[0]]
    if len(argv) == 2:
        value = value[int(argv[1])]
    if want_centre:
        value = centre(value)
    print(" ".join(str(v) for v in value) if isinstance(value, tuple) else value)


if __name__ == "__main__":
    _main(sys.argv[1:])
