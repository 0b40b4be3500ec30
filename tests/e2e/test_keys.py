#!/usr/bin/env python3
"""A whole game on the keys alone, in a real window: Enter on the title, the
arrows move the selection's focus frame to a picture, Enter chooses it, the
arrows solve it (worked out from a screenshot, as test_solve.py does with
clicks), and Enter leads back to the selection, where the frame is on the
picture just played. The mouse never moves after the game starts. And an
Enter held from before the title counts only once let go.

Usage: test_keys.py GAME_BINARY SOURCE_DIR SOLVER
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403

FOCUS_RECTS = LAYOUT["FocusRects"]
RING = LAYOUT["FocusRingWidth"]
ACROSS = LAYOUT["PicturesAcross"]
KEY_GAP_MS = 60      # between key presses: more than three frames at 60 Hz


def focused(shot):
    """The pictures whose focus frame shows: white inside a black edge on
    all four sides."""
    found = []
    for p, (left, top, right, bottom) in enumerate(FOCUS_RECTS):
        mx, my = (left + right) // 2, (top + bottom) // 2
        middles = [(left + RING // 2, my, left, my), (right - 1 - RING // 2, my, right - 1, my),
                   (mx, top + RING // 2, mx, top), (mx, bottom - 1 - RING // 2, mx, bottom - 1)]
        if all(shot.px(x, y) == (255, 255, 255) and shot.px(ex, ey) == (0, 0, 0)
               for x, y, ex, ey in middles):
            found.append(p)
    return found


def arrow_for(cell, gap):
    """The arrow that slides the tile at cell (beside the gap) into it."""
    return {gap + 1: "Left", gap - 1: "Right", gap + 4: "Up", gap - 4: "Down"}[cell]


def enter_held_from_before(binary, source, assets):
    """The Enter that started the game from a terminal, still held as the
    title shows, counts only once let go."""
    with session() as s:
        s.run(["xdotool", "keydown", "Return"])
        try:
            game = s.start_game(binary, cwd=source)
            game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
            time.sleep(0.5)
            check(title_score(game.shot(), assets) > 0.99, "an Enter held from before started")
        finally:
            s.run(["xdotool", "keyup", "Return"])
        time.sleep(0.2)
        check(title_score(game.shot(), assets) > 0.99, "letting go of that Enter started")
        game.key("Return")
        game.wait_for("selection after a fresh Enter", lambda im: focused(im) == [0])
        game.key("Escape")
        check(game.wait_exit() == 0, "exit status %s" % game.proc.returncode)
    log("an Enter held from before the title counts only once let go ok")


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo")
    binary, source, solver = sys.argv[1], sys.argv[2], sys.argv[3]
    assets = Assets(os.path.join(source, "sozai"))
    # Away from the first, so the frame has to travel across and down.
    p = readable_picture(assets, (4, 5, 2, 1, 3, 0))

    with session() as s:
        game = s.start_game(binary, cwd=source)
        game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
        game.key("Return")
        game.wait_for("selection with the focus frame on the first picture",
                      lambda im: focused(im) == [0])

        at = 0
        moves = ["Right"] * (p % ACROSS) + ["Down"] * (p // ACROSS)
        for arrow in moves:
            at += 1 if arrow == "Right" else ACROSS
            game.key(arrow)
            game.wait_for("focus frame on picture %d" % (at + 1), lambda im: focused(im) == [at])
        game.key("Return")

        def press(board, cells):
            gap = board.index(15)
            arrows = []
            for cell in cells:
                arrows.append(arrow_for(cell, gap))
                gap = cell
            # A scramble can leave the board whole: any arrow then clears it.
            arrows = arrows or ["Left"]
            s.run(["xdotool", "key", "--delay", str(KEY_GAP_MS)] + arrows, timeout=120)
            return len(arrows)

        play_until_clear(game, assets, p, solver, press, "arrows")

        game.key("Return")
        game.wait_for("selection with the focus frame on the picture played",
                      lambda im: focused(im) == [p])
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: exit status %s" % game.proc.returncode)


def both():
    test()
    binary, source = sys.argv[1], sys.argv[2]
    enter_held_from_before(binary, source, Assets(os.path.join(source, "sozai")))


main(both)
