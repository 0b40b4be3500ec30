#!/usr/bin/env python3
"""The board at an in-between scale, through the real binary in a real X
window: tiles scaled by a fraction still meet, so no row or column of the
background colour runs between them. Two fitted windows: GDK_SCALE=2 on a
1920 x 1080 screen (about 1.77x) and a 640 x 480 screen (about 0.77x), each
with an upright and a landscape picture.

Usage: test_seams.py GAME_BINARY SOURCE_DIR [CASE...]
"""
import os
import sys
import time
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403
from test_desktop import (client_geometry, grab, on_screen, resample,  # noqa: E402
                          smoothed_scores)


def device(v, scale):
    return int(round(v * scale))


def seams(shot, scale, layout):
    """Rows and columns inside the board (screen pixels) that show only the
    background colour wherever a tile lies. A picture never has a whole
    line of exactly that colour, which changes every frame."""
    ox, oy, cw, ch = layout
    bg = shot.px(device(5, scale), device(5, scale))   # left of either board
    cells = [(device(ox + c % 4 * cw, scale), device(oy + c // 4 * ch, scale),
              device(ox + (c % 4 + 1) * cw, scale), device(oy + (c // 4 + 1) * ch, scale))
             for c in range(16)]

    def blank(rect):
        l, t, r, b = rect
        return all(shot.px(l + (r - l) * i // 6, t + (b - t) * j // 6) == bg
                   for i in range(1, 6) for j in range(1, 6))

    # The gap shows the background by right; its edges may round either way.
    gaps = [(l - 2, t - 2, r + 2, b + 2) for l, t, r, b in cells if blank((l, t, r, b))]
    check(len(gaps) == 1, "the board shows %d empty cells, not one" % len(gaps))
    left, top, right, bottom = cells[0][0], cells[0][1], cells[15][2], cells[15][3]

    def in_gap(x, y):
        return any(l <= x < r and t <= y < b for l, t, r, b in gaps)

    def line(points):
        judged = [p for p in points if not in_gap(*p)]
        return judged and sum(shot.px(*p) == bg for p in judged) >= 0.98 * len(judged)

    rows = [y for y in range(top + 1, bottom - 1)
            if line([(x, y) for x in range(left + 1, right - 1)])]
    columns = [x for x in range(left + 1, right - 1)
               if line([(x, y) for y in range(top + 1, bottom - 1)])]
    return rows, columns


def fitted_board(binary, source, assets, screen, env_extra, what):
    sw, sh = screen
    game_shown = smoothed_scores(assets)["game"]
    with session(wm=True, screen="%dx%dx24" % screen) as s:
        env = dict(s.env)
        env.update(env_extra)
        game = s.start_game(binary, cwd=source, env=env)

        # The window takes its final size once the frame is known.
        def as_large_as_fits():
            values = s.run(["xprop", "-id", game.wid, "_NET_FRAME_EXTENTS"], check=False)
            frame = values.partition("=")[2].split(",")
            return len(frame) == 4 and \
                client_geometry(game)[3] + int(frame[2]) + int(frame[3]) >= 0.98 * sh
        wait_until("the window as large as fits %dx%d" % screen, as_large_as_fits, timeout=8)
        w, h = client_geometry(game)[2:]
        scale = Fraction(w, WIDTH)
        check(scale.denominator != 1, "%s: window %dx%d is a whole scale; the case proves nothing"
              % (what, w, h))
        title_shown = smoothed_scores(assets)["title screen"]

        # The window manager may still move the window once it has its size,
        # later on a slow machine: every shot and click asks where it is now.
        def where():
            return client_geometry(game)[:2]

        def wait_shot(name, score):
            deadline = time.monotonic() + 8
            while True:
                shot = grab(s, *where(), w, h)
                if score(resample(shot, scale)):
                    return shot
                check(time.monotonic() < deadline, "%s: no %s (%s)" % (what, name, s.keep(shot, name)))
                time.sleep(0.2)

        wait_shot("title screen", title_shown)
        s.run(["xdotool", "mousemove", *on_screen(centre(START_BUTTON), (w, h), where()), "click", "1"])
        for p in (0, 1):   # upright, then landscape
            wait_shot("selection screen", smoothed_scores(assets)["selection screen"])
            s.run(["xdotool", "mousemove", *on_screen(centre(PICTURE_RECTS[p]), (w, h), where()),
                   "click", "1"])
            shot = wait_shot("game", game_shown)
            time.sleep(0.3)   # the board as it stands, not a frame in between
            shot = grab(s, *where(), w, h)
            rows, columns = seams(shot, scale, layout_of(p))
            check(not rows and not columns,
                  "%s at %.3fx, picture %d: background lines across the board at rows %s, "
                  "columns %s (%s)" % (what, scale, p + 1, rows, columns,
                                       s.keep(shot, "%s seams %d" % (what, p + 1))))
            log("%s: %dx%d window (%.3fx), picture %d: no line between the tiles ok"
                % (what, w, h, scale, p + 1))
            game.key("F1")
        game.key("Escape")
        check(game.wait_exit() == 0, "%s: Escape: status %s" % (what, game.proc.returncode))


CASES = {
    "above": ((1920, 1080), {"GDK_SCALE": "2"}, "GDK_SCALE=2 on 1920x1080"),
    "below": ((640, 480), {}, "640x480"),
}


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "xprop", "openbox")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))
    for name in sys.argv[3:] or CASES:
        fitted_board(binary, source, assets, *CASES[name])


main(test)
