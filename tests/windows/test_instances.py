#!/usr/bin/env python3
"""One copy at a time on Windows: with the game minimised under a window
manager (openbox), a second start from the same ゲーム folder ends with 255
and one line on stderr, and the first copy comes back to the front,
restored, and plays on.

Usage: test_instances.py SOURCE_DIR ZIP SETUP_EXE
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_e2e import *  # noqa: E402,F401,F403


def map_state(s, wid):
    found = re.search(r"Map State: (\w+)", s.run(["xwininfo", "-id", wid]))
    return found.group(1) if found else None


def active_window(s):
    found = re.search(r"window id # (0x[0-9a-f]+)", s.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]))
    return int(found.group(1), 16) if found else None


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "xprop", "openbox", "wine")
    source, zip_path, _ = arguments()
    assets = Assets(os.path.join(source, "sozai"))

    with wine_session(source, wm=True) as s:
        folder = s.unzip(zip_path)
        exe = os.path.join(folder, EXE)
        first = s.start_game(exe, cwd=folder)
        first.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
        first.click(*centre(START_BUTTON))
        first.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)

        first.update_geometry()
        placed = (first.x, first.y)
        s.run(["xdotool", "windowminimize", first.wid])
        wait_until("the first copy minimised", lambda: map_state(s, first.wid) != "IsViewable")
        log("first copy on the selection, minimised")

        second = s.start_game(exe, cwd=folder, wait_window=False)
        status = second.wait_exit(30)
        line = one_clear_line(second.stderr_text(), "second copy")
        check(status == 255, "second copy: exit status %s, not 255" % status)
        log("second copy -> 255: %s" % line)

        wait_until("the first copy restored",
                   lambda: map_state(s, first.wid) == "IsViewable", timeout=10)
        wait_until("the first copy in front", lambda: active_window(s) == int(first.wid), timeout=10)
        windows = s.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE],
                        check=False).split()
        check(windows == [first.wid], "visible game windows: %s, want only the first's" % windows)
        # Wine maps it first where its icon was, and moves it a moment later.
        try:
            wait_until("the first copy back in place", lambda: first.update_geometry() ==
                       (WIDTH, HEIGHT) and (first.x, first.y) == placed, timeout=5)
        except Failure:
            raise Failure("the first copy came back at %d, %d, not where it was (%d, %d)"
                          % ((first.x, first.y) + placed))
        first.wait_for("the selection again, drawn", lambda im: select_score(im, assets) > 0.97)
        check(running(first), "the first copy does not draw after its restore")
        log("first copy restored, in front and drawing ok")

        first.key("Escape")
        check(first.wait_exit() == 0, "first copy: exit status %s" % first.proc.returncode)
        log("first copy: Escape -> 0 ok")


main(test)
