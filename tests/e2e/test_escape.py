#!/usr/bin/env python3
"""Escape ends the game with status 0 from every screen.

Usage: test_escape.py GAME_BINARY SOURCE_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))

    def title(g):
        g.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)

    def select(g):
        title(g)
        g.click(*centre(START_BUTTON))
        g.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)

    def play(g):
        select(g)
        g.click(*centre(PICTURE_RECTS[1]))
        g.wait_for("game", lambda im: is_permutation(read_board(im, assets, 1)))

    def result(key, image):
        def reach(g):
            play(g)
            g.key(key)
            g.wait_for(image, lambda im: result_score(im, assets, image) > 0.99)
        return reach

    scenes = [("title", title), ("selection", select), ("play", play),
              ("game-over", result("F6", "gameover1.png")),
              ("game-clear", result("F5", "gameclear1.png"))]
    with session() as s:
        for name, reach in scenes:
            game = s.start_game(binary, cwd=source)
            reach(game)
            game.key("Escape")
            status = game.wait_exit(5)
            check(status == 0, "Escape on the %s screen: exit status %s" % (name, status))
            log("Escape on the %s screen -> 0 ok" % name)


main(test)
