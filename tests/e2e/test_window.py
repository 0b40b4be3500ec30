#!/usr/bin/env python3
"""The window as a window manager (openbox) sees it: title, a WM_CLASS that
names the menu entry's StartupWMClass, an 800 x 600 client area that cannot
be resized or maximised, close and minimise allowed; and the close button
and Alt+F4 both end the game with status 0.

Usage: test_window.py GAME_BINARY SOURCE_DIR
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403

DESKTOP_FILE = os.path.join("data", "org.palvo.puzzle.desktop")


def startup_wm_class(source):
    """StartupWMClass of the menu entry's [Desktop Entry] group."""
    group = None
    with open(os.path.join(source, DESKTOP_FILE), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and line.startswith("StartupWMClass="):
                return line.split("=", 1)[1]
    raise Failure("%s has no StartupWMClass" % DESKTOP_FILE)


def close_button(s, game):
    """Where openbox draws the close button, in client pixels: the right end
    of the title bar (its default layout), roughly a title bar's height wide."""
    extents = s.run(["xprop", "-id", game.wid, "_NET_FRAME_EXTENTS"])
    found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", extents)
    check(found, "no frame extents from the window manager: " + extents)
    title_bar = int(found.group(3))
    check(title_bar >= 10, "window has no title bar (%d px)" % title_bar)
    return WIDTH - title_bar // 2, -(title_bar // 2)


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "xprop", "openbox")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))

    with session(wm=True) as s:
        game = s.start_game(binary, cwd=source)
        game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
        props = s.run(["xprop", "-id", game.wid])
        check('WM_NAME(STRING) = "%s"' % TITLE in props, "WM_NAME is not %r" % TITLE)
        check('_NET_WM_NAME(UTF8_STRING) = "%s"' % TITLE in props,
              "_NET_WM_NAME is not %r" % TITLE)
        # Docks match the class against StartupWMClass to find the window's
        # menu entry, icon and name; the instance is the same name.
        wm_class = startup_wm_class(source)
        found = re.search(r'^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$', props, re.M)
        check(found and found.groups() == (wm_class, wm_class),
              "WM_CLASS is %s, not %r twice as StartupWMClass says"
              % (found.groups() if found else "not set", wm_class))
        check(game.update_geometry() == (WIDTH, HEIGHT), "client area is not 800 x 600")
        hints = s.run(["xprop", "-id", game.wid, "WM_NORMAL_HINTS"])
        low = re.search(r"minimum size: (\d+) by (\d+)", hints)
        high = re.search(r"maximum size: (\d+) by (\d+)", hints)
        check(low and high and low.groups() == high.groups() == (str(WIDTH), str(HEIGHT)),
              "size hints do not fix 800 x 600:\n" + hints)
        actions = s.run(["xprop", "-id", game.wid, "_NET_WM_ALLOWED_ACTIONS"])
        for wanted in ("_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE"):
            check(wanted in actions, "window manager does not offer " + wanted)
        for unwanted in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                         "_NET_WM_ACTION_MAXIMIZE_VERT"):
            check(unwanted not in actions, "window manager offers " + unwanted)
        s.run(["xdotool", "windowsize", game.wid, "1000", "700"])
        time.sleep(0.5)
        check(game.update_geometry() == (WIDTH, HEIGHT), "a resize request changed the size")
        log("title, class, size, hints, allowed actions ok")
        # Set once the first frame is out, for the window manager to pick up.
        icon = lambda: s.run(["xprop", "-id", game.wid, "_NET_WM_ICON"])
        wait_until("the window's icon", lambda: re.search(r"64 x 64|= 64, 64,", icon()))
        log("the window's 64 px icon ok")

        game.click(*close_button(s, game))
        check(game.wait_exit(5) == 0, "close button: exit status %s" % game.proc.returncode)
        log("close button -> 0 ok")

        game = s.start_game(binary, cwd=source)
        game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
        game.click(*centre(START_BUTTON))
        game.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)
        game.key("alt+F4")
        check(game.wait_exit(5) == 0, "Alt+F4: exit status %s" % game.proc.returncode)
        log("Alt+F4 -> 0 ok")

        # A click on START as soon as the title shows, while the other
        # pictures are still being decoded: it must not be taken for the
        # click that focused the window (the focus came as the window mapped).
        for attempt in range(4):
            game = s.start_game(binary, cwd=source)
            game.wait_for("title screen (try %d)" % attempt,
                          lambda im: title_score(im, assets) > 0.99, interval=0)
            game.click(*centre(START_BUTTON))
            game.wait_for("selection after a click at once (try %d)" % attempt,
                          lambda im: select_score(im, assets) > 0.97)
            game.key("Escape")
            check(game.wait_exit(5) == 0, "exit status %s" % game.proc.returncode)
        log("a click as soon as the title shows counts ok")


main(test)
