#!/usr/bin/env python3
"""One game solved for real: the board is read from a screenshot by matching
each cell against the sixteen tiles cut from the picture file, solved, and
played with mouse clicks until the game-clear screen shows.

Usage: test_solve.py GAME_BINARY SOURCE_DIR SOLVER
(SOLVER: the tests' solve_board, sixteen tiles in, cells to click out)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403

CLICK_GAP = 0.05     # seconds between clicks: three frames at 60 Hz


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo")
    binary, source, solver = sys.argv[1], sys.argv[2], sys.argv[3]
    assets = Assets(os.path.join(source, "sozai"))
    p = readable_picture(assets, (2, 0, 1, 3, 4, 5))
    ox, oy, cw, ch = layout_of(p)

    with session() as s:
        game = s.start_game(binary, cwd=source)
        game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
        game.click(*centre(START_BUTTON))
        game.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)
        game.click(*centre(PICTURE_RECTS[p]))

        def click(board, cells):
            # A scramble can leave the board whole; it counts as solved only
            # after a press inside the board, even one that moves nothing.
            cells = cells or [0]
            argv = ["xdotool"]
            for cell in cells:
                x = game.x + ox + (cell % 4) * cw + cw // 2
                y = game.y + oy + (cell // 4) * ch + ch // 2
                argv += ["mousemove", str(x), str(y), "click", "1", "sleep", str(CLICK_GAP)]
            s.run(argv, timeout=60)
            return len(cells)

        play_until_clear(game, assets, p, solver, click, "clicks")

        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: exit status %s" % game.proc.returncode)


main(test)
