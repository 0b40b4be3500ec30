#!/usr/bin/env python3
"""The scenes as a player meets them, checked by their pixels at each step:
title, selection, a game on each of the six pictures with its tiles where
the layout puts them, the hint, F1 back, F5/F6 to the result screens and
Enter back to the selection.

Usage: test_flow.py GAME_BINARY SOURCE_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))

    def on_select(shot):
        return select_score(shot, assets) > 0.97

    def on_play(p):
        return lambda shot: is_permutation(read_board(shot, assets, p))

    with session() as s:
        game = s.start_game(binary, cwd=source)
        game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
        game.click(*centre(START_BUTTON))
        game.wait_for("selection screen", on_select)
        log("title -> selection ok")

        for p in range(6):
            game.click(*centre(PICTURE_RECTS[p]))
            shot = game.wait_for("game on picture %d" % (p + 1), on_play(p))
            check(panel_score(shot, assets) > 0.99,
                  "picture %d: side panel or hint button not where expected" % (p + 1))
            ox, oy, cw, ch = layout_of(p)
            gap = read_board(shot, assets, p).index(15)
            gx, gy = ox + (gap % 4) * cw, oy + (gap // 4) * ch
            colour = uniform_colour(shot, (gx, gy, gx + cw, gy + ch), step=1)
            check(colour == uniform_colour(shot, (0, 0, ox, oy), step=3),
                  "picture %d: the gap does not show the background" % (p + 1))

            if p in (0, 1):   # one of each layout
                whole = assets.puzzle(p)
                game.press(*centre(HINT_RECT))
                try:
                    shot = game.wait_for(
                        "hint view of picture %d" % (p + 1),
                        lambda im: match_fraction(im, ox, oy, whole) > 0.99)
                    bg = uniform_colour(shot, PANEL_RECT, step=4)
                    check(bg is not None,
                          "hint view: side panel, countdown or button still shown")
                finally:
                    game.release()
                game.wait_for("game after the hint", on_play(p))

            game.key("F1")
            game.wait_for("selection after F1", on_select)
            log("picture %d: tiles, panel%s, F1 ok" % (p + 1, ", hint" if p in (0, 1) else ""))

        for key, name, image in (("F5", "game-clear", "gameclear1.png"),
                                 ("F6", "game-over", "gameover1.png")):
            game.click(*centre(PICTURE_RECTS[2]))
            game.wait_for("game before " + key, on_play(2))
            game.key(key)
            shot = game.wait_for(name + " screen",
                                 lambda im: result_score(im, assets, image) > 0.99)
            box = message_box(shot)
            check(box is not None, name + ": no message")
            middle = (box[0] + box[2]) / 2
            check(abs(middle - WIDTH / 2) <= 2 and MESSAGE_TOP - 2 <= box[1] <= MESSAGE_TOP + 12,
                  "%s: message not centred at y %d: %s" % (name, MESSAGE_TOP, box))
            game.key("Return")
            game.wait_for("selection after Enter on " + name, on_select)
            log("%s -> %s -> Enter -> selection ok" % (key, name))

        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: exit status %s" % game.proc.returncode)


main(test)
