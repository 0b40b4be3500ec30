#!/usr/bin/env python3
"""What the window system changes behind the game's back, through the real
binary in a real X window:

- a mouse button let go while the window is away (another window has the
  focus, or it is minimised) does not stay held: back in the window, the
  pointer over HINT shows no hint, moving over the board slides nothing,
  and the first click counts;
- a screen that shrinks under a full-screen game with no window manager
  (xrandr) is covered again at its new size; a window left partly off it
  comes back on screen;
- the window's class (WM_CLASS) is the game's name, whatever its binary
  is called.

Usage: test_away.py GAME_BINARY SOURCE_DIR [CASE...]
"""
import configparser
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403
from test_desktop import (active_window, client_geometry, on_screen, smoothed_scores,  # noqa: E402
                          title, wait_fitted, wm_state)


# --- Helpers ------------------------------------------------------------------

def neighbours(cell):
    x, y = cell % 4, cell // 4
    return [nx + 4 * ny for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))
            if 0 <= nx < 4 and 0 <= ny < 4]


def cell_centre(p, cell):
    ox, oy, cw, ch = layout_of(p)
    return ox + (cell % 4) * cw + cw // 2, oy + (cell // 4) * ch + ch // 2


def play(game, assets, p):
    """From the title to picture p's board; returns the board shown."""
    title(game, assets)
    game.click(*centre(START_BUTTON))
    game.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)
    game.click(*centre(PICTURE_RECTS[p]))
    return read_board(game.wait_for("the board", lambda im: is_permutation(read_board(im, assets, p))),
                      assets, p)


def nothing_held(game, assets, p, board, what):
    """With no button down: the pointer over HINT shows the tiles, not the
    hint, and moving over every tile beside the gap slides none."""
    game.move(*centre(HINT_RECT))
    time.sleep(0.3)
    shown = read_board(game.shot(), assets, p)
    check(shown == board, "%s: with no button down the pointer over HINT shows %s, not the board %s"
          % (what, shown, board))
    for cell in neighbours(board.index(15)):
        game.move(*cell_centre(p, cell))
        time.sleep(0.1)
    time.sleep(0.2)
    shown = read_board(game.shot(), assets, p)
    check(shown == board, "%s: the pointer moved over the board with no button down, and it went "
          "from %s to %s" % (what, board, shown))


def click_counts(game, assets, p, board, what):
    """One click on a tile beside the gap slides it: SDL's own idea of the
    button must not be left held either, or it drops the next press."""
    gap = board.index(15)
    cell = neighbours(gap)[0]
    game.click(*cell_centre(p, cell))
    after = list(board)
    after[gap], after[cell] = after[cell], 15
    game.wait_for("%s: the first click slid its tile" % what,
                  lambda im: read_board(im, assets, p) == after, timeout=3)
    return after


# --- A button let go while the window is away ----------------------------------------

def on_the_board(s, binary, source, assets):
    p = readable_picture(assets, [1, 0, 2, 3, 4, 5])
    game = s.start_game(binary, cwd=source)
    wait_until("the game has the focus", lambda: active_window(s) == game.wid)
    return game, p, play(game, assets, p)


def let_go_in_another_window(binary, source, assets):
    # A large screen leaves room for the other window beside the game's.
    with session(wm=True, screen="1600x1200x24") as s:
        game, p, board = on_the_board(s, binary, source, assets)
        ox, oy = layout_of(p)[:2]
        whole = assets.puzzle(p)
        game.press(*centre(HINT_RECT))
        try:
            game.wait_for("the hint", lambda im: match_fraction(im, ox, oy, whole) > 0.99)
            other = s.spawn(["xmessage", "-geometry", "-0-0", "another window"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until("another window has the focus",
                       lambda: active_window(s) not in ("", game.wid))
            # Let go over that window, as a person would.
            other_window = active_window(s)
            s.run(["xdotool", "windowactivate", other_window])
            s.run(["xdotool", "mousemove", "--window", other_window, "5", "5"])
            time.sleep(0.2)
        finally:
            game.release()
        time.sleep(0.2)
        s.run(["xdotool", "windowactivate", game.wid])
        wait_until("the game has the focus back", lambda: active_window(s) == game.wid)
        other.terminate()
        nothing_held(game, assets, p, board, "let go in another window")
        click_counts(game, assets, p, board, "let go in another window")
        log("held on HINT, let go in another window: nothing held back in the game ok")
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)


def let_go_minimised(binary, source, assets):
    with session(wm=True, screen="1600x1200x24") as s:
        game, p, board = on_the_board(s, binary, source, assets)
        placed = client_geometry(game)
        # Held on a tile that cannot move.
        gap = board.index(15)
        still = [c for c in range(16) if c != gap and c not in neighbours(gap)][0]
        game.press(*cell_centre(p, still))
        try:
            time.sleep(0.2)
            s.run(["xdotool", "windowminimize", game.wid])
            wait_until("minimised", lambda: "Iconic" in wm_state(s, game.wid))
            time.sleep(0.2)
        finally:
            game.release()
        time.sleep(0.2)
        s.run(["xdotool", "windowactivate", game.wid])
        wait_until("restored", lambda: "Normal" in wm_state(s, game.wid))
        wait_until("the game has the focus back", lambda: active_window(s) == game.wid)
        # openbox slides the window back into place.
        wait_until("back in place", lambda: client_geometry(game) == placed)
        game.wait_for("the board after the restore", lambda im: read_board(im, assets, p) == board)
        nothing_held(game, assets, p, board, "let go while minimised")
        click_counts(game, assets, p, board, "let go while minimised")
        log("held on a tile, let go while minimised: nothing held back in the game ok")
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)


# --- The screen resized under the game -------------------------------------------

class RandR:
    """Resizes the screen as xrandr would, through one connection held open:
    Xvfb knows only the mode it started with, and drops the ones a client
    added as that client leaves."""

    class ModeInfo(ctypes.Structure):
        _fields_ = [("id", ctypes.c_ulong), ("width", ctypes.c_uint), ("height", ctypes.c_uint),
                    ("dotClock", ctypes.c_ulong), ("hSyncStart", ctypes.c_uint),
                    ("hSyncEnd", ctypes.c_uint), ("hTotal", ctypes.c_uint), ("hSkew", ctypes.c_uint),
                    ("vSyncStart", ctypes.c_uint), ("vSyncEnd", ctypes.c_uint),
                    ("vTotal", ctypes.c_uint), ("name", ctypes.c_char_p),
                    ("nameLength", ctypes.c_uint), ("modeFlags", ctypes.c_ulong)]

    class Resources(ctypes.Structure):
        pass

    Resources._fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                          ("ncrtc", ctypes.c_int), ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
                          ("noutput", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong)),
                          ("nmode", ctypes.c_int), ("modes", ctypes.POINTER(ModeInfo))]

    def __init__(self, display):
        x = self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        r = self.r = ctypes.CDLL(ctypes.util.find_library("Xrandr") or "libXrandr.so.2")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        r.XRRGetScreenResources.restype = ctypes.POINTER(RandR.Resources)
        r.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        r.XRRFreeScreenResources.argtypes = [ctypes.POINTER(RandR.Resources)]
        r.XRRCreateMode.restype = ctypes.c_ulong
        r.XRRCreateMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(RandR.ModeInfo)]
        r.XRRAddOutputMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        r.XRRSetCrtcConfig.argtypes = [ctypes.c_void_p, ctypes.POINTER(RandR.Resources), ctypes.c_ulong,
                                       ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_ulong,
                                       ctypes.c_ushort, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        r.XRRSetScreenSize.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_int, ctypes.c_int]
        self.d = x.XOpenDisplay(display.encode())
        check(self.d, "cannot open %s through Xlib" % display)
        self.root = x.XDefaultRootWindow(self.d)

    def _mode(self, w, h):
        res = self.r.XRRGetScreenResources(self.d, self.root)
        c = res.contents
        found = [c.modes[i].id for i in range(c.nmode) if (c.modes[i].width, c.modes[i].height) == (w, h)]
        if found:
            return res, found[0]
        name = b"%dx%d" % (w, h)
        info = RandR.ModeInfo(width=w, height=h, dotClock=60 * w * h, hTotal=w, vTotal=h,
                              name=name, nameLength=len(name))
        mode = self.r.XRRCreateMode(self.d, self.root, ctypes.byref(info))
        self.r.XRRAddOutputMode(self.d, c.outputs[0], mode)
        self.r.XRRFreeScreenResources(res)
        self.x.XSync(self.d, 0)
        return self.r.XRRGetScreenResources(self.d, self.root), mode

    def resize(self, w, h, larger):
        """The one output shows w x h, and the screen is that size. The
        screen always holds the output: larger, it grows first."""
        res, mode = self._mode(w, h)
        c = res.contents
        outputs = (ctypes.c_ulong * 1)(c.outputs[0])
        if larger:
            self.r.XRRSetScreenSize(self.d, self.root, w, h, w * 254 // 960, h * 254 // 960)
        status = self.r.XRRSetCrtcConfig(self.d, res, c.crtcs[0], 0, 0, 0, mode, 1, outputs, 1)
        self.r.XRRFreeScreenResources(res)
        check(status == 0, "RandR refused %dx%d (%d)" % (w, h, status))
        if not larger:
            self.r.XRRSetScreenSize(self.d, self.root, w, h, w * 254 // 960, h * 254 // 960)
        self.x.XSync(self.d, 0)

    def close(self):
        self.x.XCloseDisplay(self.d)


def screen_size(s):
    for line in s.run(["xwininfo", "-root"]).splitlines():
        if line.strip().startswith("-geometry"):
            return tuple(int(v) for v in line.split()[1].split("+")[0].split("x"))
    raise Failure("no size for the root window")


def inside(geometry, screen):
    x, y, w, h = geometry
    return x >= 0 and y >= 0 and x + w <= screen[0] and y + h <= screen[1]


def screen_resized(binary, source, assets):
    large, small = (1920, 1080), (1024, 768)
    smoothed = smoothed_scores(assets)
    with session(screen="%dx%dx24" % large) as s:
        randr = RandR(s.env["DISPLAY"])
        try:
            game = s.start_game(binary, cwd=source)
            title(game, assets)

            # Full screen: each new size is covered, and a click lands there.
            game.key("F11")
            wait_until("the display covered", lambda: client_geometry(game) == (0, 0) + large)
            for size, what, score, click in (
                    (small, "title screen", lambda im: title_score(im, assets) > 0.99, START_BUTTON),
                    (large, "selection screen", lambda im: select_score(im, assets) > 0.97, None)):
                randr.resize(*size, larger=size == large)
                check(screen_size(s) == size, "xrandr: the screen is not %dx%d" % size)
                wait_until("the %dx%d display covered" % size,
                           lambda: client_geometry(game) == (0, 0) + size)
                wait_fitted(s, "%dx%d: %s" % (size + (what,)), score, smoothed[what], size)
                if click:
                    s.run(["xdotool", "mousemove", *on_screen(centre(click), size), "click", "1"])
                    # Out of full screen and back in: the window, then the
                    # display, at the new size.
                    game.key("F11")
                    wait_until("back in a window on the %dx%d screen" % size,
                               lambda: client_geometry(game)[2:] == (WIDTH, HEIGHT) and
                               inside(client_geometry(game), size))
                    game.key("F11")
                    wait_until("the %dx%d display covered again" % size,
                               lambda: client_geometry(game) == (0, 0) + size)
                log("full screen follows the screen to %dx%d ok" % size)
            game.key("F11")
            wait_until("back in a window", lambda: client_geometry(game)[2:] == (WIDTH, HEIGHT))

            # A window left partly off a screen that shrinks comes back on it.
            s.run(["xdotool", "windowmove", game.wid, "1000", "400"])
            wait_until("the window moved", lambda: client_geometry(game)[:2] == (1000, 400))
            randr.resize(*small, larger=False)
            wait_until("the window back on the %dx%d screen" % small,
                       lambda: inside(client_geometry(game), small))
            game.move(WIDTH // 2, 5)
            game.wait_for("selection screen in the window", lambda im: select_score(im, assets) > 0.97)
            game.click(*centre(PICTURE_RECTS[1]))
            game.wait_for("game in the window", lambda im: is_permutation(read_board(im, assets, 1)))
            log("a window partly off a screen shrunk to %dx%d comes back on it at %s ok"
                % (small + (client_geometry(game)[:2],)))
            game.key("Escape")
            check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)
        finally:
            randr.close()


# --- The window's name, whatever the binary's -------------------------------------

def renamed_binary(binary, source, assets):
    with session(wm=True) as s:
        copy = os.path.join(s.tmp, "another-name")
        shutil.copy(binary, copy)
        game = s.start_game(copy, cwd=source)
        title(game, assets)
        # The name the menu entry knows the window by.
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(os.path.join(source, "data", "org.palvo.puzzle.desktop"), encoding="utf-8")
        wm_class = entry["Desktop Entry"]["StartupWMClass"]
        found = re.search(r'^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$',
                          s.run(["xprop", "-id", game.wid, "WM_CLASS"]), re.M)
        check(found and found.groups() == (wm_class, wm_class),
              "started as %s, WM_CLASS is %s, not %r twice" % (
                  os.path.basename(copy), found.groups() if found else "not set", wm_class))
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)
        log("started as another-name, WM_CLASS is %s ok" % wm_class)


CASES = {
    "other_window": let_go_in_another_window,
    "minimised": let_go_minimised,
    "screen_resized": screen_resized,
    "renamed": renamed_binary,
}


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "xprop", "openbox", "xmessage")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))
    for name in sys.argv[3:] or CASES:
        CASES[name](binary, source, assets)


main(test)
