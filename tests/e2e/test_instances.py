#!/usr/bin/env python3
"""Starting up in awkward places: a second copy while one plays, and no
sozai/ folder.

Usage: test_instances.py GAME_BINARY SOURCE_DIR
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403


def second_copy(s, binary, source, assets):
    first = s.start_game(binary, cwd=source)
    first.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
    first.click(*centre(START_BUTTON))
    first.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)
    first.click(*centre(PICTURE_RECTS[0]))
    first.wait_for("game", lambda im: is_permutation(read_board(im, assets, 0)))

    second = s.start_game(binary, cwd=source, wait_window=False)
    status = second.wait_exit(5)
    line = one_clear_line(second.stderr_text(), "second copy")
    check(status == 255, "second copy: exit status %s, not 255" % status)
    windows = s.run(["xdotool", "search", "--name", "^%s$" % TITLE], check=False).split()
    check(windows == [first.wid], "second copy left a window: %s" % windows)
    log("second copy -> 255: %s" % line)

    before = first.shot()
    time.sleep(0.3)
    after = first.shot()
    check(before.px(10, 10) != after.px(10, 10), "the first copy stopped drawing")
    check(is_permutation(read_board(after, assets, 0)), "the first copy left its game")
    first.key("Escape")
    check(first.wait_exit() == 0, "first copy: exit status %s" % first.proc.returncode)
    log("first copy played on ok")


def no_assets(s, binary):
    # A copy of the binary in a bare tree, so no installed sozai/ can be found
    # beside it either, started from an empty folder.
    tree = tempfile.mkdtemp(dir=s.tmp)
    os.mkdir(os.path.join(tree, "bin"))
    lone = os.path.join(tree, "bin", "palvo-puzzle")
    shutil.copy2(binary, lone)
    empty = tempfile.mkdtemp(dir=s.tmp)
    game = s.start_game(lone, cwd=empty)
    colours = set()
    for _ in range(4):
        shot = game.shot()
        # Nothing but the background (the credit text sits at the bottom right).
        colour = uniform_colour(shot, (0, 0, CREDIT_POS[0] - 10, CREDIT_POS[1] - 10), step=4)
        check(colour is not None, "without assets something besides the background shows")
        colours.add(colour)
        time.sleep(0.15)
    check(len(colours) >= 3, "background does not cycle without assets: %s" % colours)
    game.key("Escape")
    check(game.wait_exit() == 0, "no assets: exit status %s" % game.proc.returncode)
    log("no sozai/: background cycles, Escape -> 0 ok")


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))
    with session() as s:
        second_copy(s, binary, source, assets)
        no_assets(s, binary)


main(test)
