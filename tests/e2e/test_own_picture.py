#!/usr/bin/env python3
"""A player's own picture, end to end: the installed palvo-puzzle-picture
makes slot 3 from a photo into $XDG_DATA_HOME/palvo-puzzle/sozai/; the
installed game, started from an empty folder, shows it on the selection
screen, as its tiles in play and whole in the hint, while the other slots
keep the game's own pictures, one broken file of the player's included;
and the player's picture wins over the ./sozai/ of the folder the game is
started from.

Usage: test_own_picture.py CMAKE BUILD_DIR SOURCE_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403

SLOT = 3
PICTURE = SLOT - 1       # index on the selection screen
BROKEN = 5               # a slot whose file of the player's does not load


def installed_program(prefix, name):
    """The installed program's path, wherever the install rules put it
    (bin/, games/, ...)."""
    found = [os.path.join(root, name) for root, _, files in os.walk(prefix) if name in files]
    found = [p for p in found if os.access(p, os.X_OK)]
    check(len(found) == 1, "%s installed %d times under %s: %s" % (name, len(found), prefix, found))
    return found[0]


def write_photo(path):
    """A photo of a size to be shrunk: colour ramps so every tile differs,
    and squares of pure black the tool must lift, or the selection screen
    and the hint would show the background through them."""
    w, h = 1120, 800
    rows = []
    for y in range(h):
        row = bytearray(3 * w)
        g = 40 + 200 * y // h
        for x in range(w):
            if (x // 80 + y // 80) % 4 == 0:
                continue          # stays (0, 0, 0)
            i = 3 * x
            row[i] = 30 + 220 * x // w
            row[i + 1] = g
            row[i + 2] = 255 - row[i]
        rows.append(bytes(row))
    ppm = path + ".ppm"
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(b"".join(rows))
    subprocess.run([imagemagick_convert(), ppm, "-quality", "95", path], check=True)
    os.unlink(ppm)


def damaged_inside(width, height):
    """A PNG whose every chunk length and header is right, damaged inside
    its image data: only decoding it finds the fault."""
    raw = b"".join(b"\0" + bytes((x * 5 + y) & 0xFF for x in range(3 * width))
                   for y in range(height))
    data = bytearray(zlib.compress(raw, 1))
    data[len(data) // 2] ^= 0x5A

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", bytes(data)) +
            chunk(b"IEND", b""))


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo")
    cmake, build, source = sys.argv[1], sys.argv[2], sys.argv[3]
    games_own = Assets(os.path.join(source, "sozai"))

    with session() as s:
        prefix = install(s, cmake, build)
        game_binary = installed_program(prefix, "palvo-puzzle")
        tool = installed_program(prefix, "palvo-puzzle-picture")

        # A home and data folder of the test's own: never the developer's.
        home = os.path.join(s.tmp, "home")
        data = os.path.join(s.tmp, "data")
        os.mkdir(home)
        env = dict(s.env, HOME=home, XDG_DATA_HOME=data)

        photo = os.path.join(s.tmp, "holiday.jpg")
        write_photo(photo)
        result = subprocess.run([tool, photo, str(SLOT)], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, universal_newlines=True, timeout=60)
        check(result.returncode == 0, "picture tool failed (%d): %s"
              % (result.returncode, result.stderr))
        folder = os.path.join(data, "palvo-puzzle", "sozai")
        players = Assets(folder)
        mine = players.puzzle(PICTURE)
        _, _, cw, ch = layout_of(PICTURE)
        check((mine.width, mine.height) == (4 * cw, 4 * ch),
              "picture is %dx%d" % (mine.width, mine.height))
        check(distinct_tiles(players, PICTURE), "the photo's tiles are not all different")
        check((0, 0, 1) in {mine.px(x, y) for y in range(0, mine.height, 4)
                           for x in range(0, mine.width, 4)},
              "the photo's black was not lifted to (0, 0, 1)")
        _, _, bw, bh = layout_of(BROKEN - 1)
        with open(os.path.join(folder, "puzzle%d.png" % BROKEN), "wb") as f:
            f.write(damaged_inside(4 * bw, 4 * bh))
        log("picture made for slot %d ok" % SLOT)

        def on_select(shot):
            if stretched_match_fraction(shot, PICTURE_RECTS[PICTURE], mine, step=3) <= 0.97:
                return False
            return all(stretched_match_fraction(shot, PICTURE_RECTS[p], games_own.puzzle(p),
                                                step=3) > 0.97
                       for p in range(6) if p != PICTURE)

        empty = tempfile.mkdtemp(dir=s.tmp)
        game = s.start_game(game_binary, cwd=empty, env=env)
        game.wait_for("title screen", lambda im: title_score(im, games_own) > 0.99)
        game.click(*centre(START_BUTTON))
        shot = game.wait_for("selection with the player's picture in slot %d" % SLOT, on_select)
        check(stretched_match_fraction(shot, PICTURE_RECTS[PICTURE], games_own.puzzle(PICTURE),
                                       step=3) < 0.5,
              "slot %d still looks like the game's own picture" % SLOT)
        log("selection: the player's picture in slot %d, the game's own elsewhere "
            "(slot %d's broken file passed over) ok" % (SLOT, BROKEN))

        game.click(*centre(PICTURE_RECTS[PICTURE]))
        game.wait_for("the player's tiles in play",
                      lambda im: is_permutation(read_board(im, players, PICTURE)))
        log("play: every tile is one of the player's picture ok")

        ox, oy, _, _ = layout_of(PICTURE)
        game.press(*centre(HINT_RECT))
        try:
            game.wait_for("the player's picture whole in the hint",
                          lambda im: match_fraction(im, ox, oy, mine) > 0.99)
        finally:
            game.release()
        log("hint: the whole picture, its lifted black shown too ok")

        game.key("Escape")
        check(game.wait_exit() == 0, "exit status %s" % game.proc.returncode)
        check(os.listdir(empty) == [], "the game wrote into its working folder")

        # Started from the source tree, whose ./sozai/ has a slot 3 of its
        # own: the player's picture still wins.
        game = s.start_game(game_binary, cwd=source, env=env)
        game.wait_for("title screen", lambda im: title_score(im, games_own) > 0.99)
        game.click(*centre(START_BUTTON))
        game.wait_for("selection with the player's picture over ./sozai/'s", on_select)
        game.key("Escape")
        check(game.wait_exit() == 0, "exit status %s" % game.proc.returncode)
        log("started beside ./sozai/: the player's picture first ok")


main(test)
