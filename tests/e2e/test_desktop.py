#!/usr/bin/env python3
"""The game among a desktop's other windows, each through the real binary
in a real X window:

- it stands still while unfocused, minimised or on another virtual
  desktop, and runs only when none of these holds;
- while it stands still, a window moved across it leaves no trace;
- a second launch brings the running copy to the front;
- it follows the desktop's integer scale, crisp, with the mouse mapped back;
- F11 plays full screen, the picture as large as fits, centred in black;
- each asset that does not load gets one line on stderr saying why.

Usage: test_desktop.py GAME_BINARY SOURCE_DIR [CASE...]
"""
import ctypes
import ctypes.util
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403
from palvo_e2e import _parse_netpbm  # noqa: E402

IDLE_TICKS = 2           # CPU ticks (10 ms) a standing game may use in 5 s
IDLE_SWITCHES = 3        # and times its main thread may wake
BLACK = (0, 0, 0)


# --- Helpers ------------------------------------------------------------------

def wake_ups(pid):
    """Context switches of the main thread: each is a wake-up."""
    counts = {}
    with open("/proc/%d/task/%d/status" % (pid, pid)) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key.endswith("ctxt_switches"):
                counts[key] = int(value)
    return sum(counts.values())


def idle_for(game, seconds, what):
    """Checks the game uses no CPU and does not wake for `seconds`."""
    ticks, switches = cpu_ticks(game.pid), wake_ups(game.pid)
    time.sleep(seconds)
    ticks, switches = cpu_ticks(game.pid) - ticks, wake_ups(game.pid) - switches
    check(ticks <= IDLE_TICKS and switches <= IDLE_SWITCHES,
          "%s: %d CPU ticks and %d wake-ups in %gs" % (what, ticks, switches, seconds))
    log("%s: %d CPU ticks, %d wake-ups in %gs" % (what, ticks, switches, seconds))


def settle(game, timeout=10):
    """Waits until the game has used no CPU for half a second: on a busy
    machine the work it does once its first frame is out (the other
    pictures, the icon, the sound device) can still be running when a test
    starts counting what something else costs."""
    deadline = time.monotonic() + timeout
    while True:
        ticks = cpu_ticks(game.pid)
        time.sleep(0.5)
        if cpu_ticks(game.pid) == ticks:
            return
        check(time.monotonic() < deadline, "the game never stood idle")


def active_window(s):
    return s.run(["xdotool", "getactivewindow"], check=False).strip()


def wm_state(s, wid):
    return s.run(["xprop", "-id", wid, "WM_STATE"], check=False)


def still(game, wait=0.5):
    """The background stands still. (The whole picture need not: openbox
    shows the desktop's name over it for a moment.)"""
    corners = ((2, 2), (WIDTH - 3, 2), (2, HEIGHT - 3))
    before = game.shot()
    time.sleep(wait)
    after = game.shot()
    return all(before.px(*c) == after.px(*c) for c in corners)


def grab(s, x, y, w, h):
    data = s.run_bytes(["import", "-silent", "-window", "root", "-crop",
                        "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "ppm:-"])
    image = _parse_netpbm(data)
    check((image.width, image.height) == (w, h), "screenshot is %dx%d" % (image.width, image.height))
    return image


def shrink(image, scale, ox=0, oy=0, stretched=()):
    """The WIDTH x HEIGHT picture drawn at (ox, oy) at an integer scale, one
    pixel per game pixel, and how many scale x scale blocks outside the
    stretched rects are not of one colour."""
    rows, mixed = [], 0
    for y in range(HEIGHT):
        row = bytearray(3 * WIDTH)
        skip = [(r[0], r[2]) for r in stretched if r[1] <= y < r[3]]
        for x in range(WIDTH):
            first = image.px(ox + x * scale, oy + y * scale)
            row[3 * x:3 * x + 3] = bytes(first)
            if scale > 1 and not any(left <= x < right for left, right in skip) and \
                    any(image.px(ox + x * scale + i, oy + y * scale + j) != first
                        for j in range(scale) for i in range(scale)):
                mixed += 1
        rows.append(bytes(row))
    return Image(WIDTH, HEIGHT, b"".join(rows)), mixed


def wait_scaled(s, what, score, where, size, scale, stretched=(), timeout=8):
    """Screenshots the area size at where() until the game's picture in it,
    drawn at scale from its top-left, satisfies score once shrunk back to
    WIDTH x HEIGHT; then checks it is crisp. What the game draws 1:1 must
    show as blocks of one colour. Pictures it stretches (stretched: rect and
    source image) are sampled at the screen's own pixels, finer than the
    game's, so there every shown pixel must be one of the source's."""
    deadline = time.monotonic() + timeout
    while True:
        x, y, ox, oy = where()
        full = grab(s, x, y, *size)
        picture, mixed = shrink(full, scale, ox, oy, [r for r, _ in stretched])
        if score(picture) or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    if not score(picture):
        raise Failure("no %s at %dx (%s)" % (what, scale, s.keep(full, what)))
    check(mixed == 0, "%s at %dx: %d blocks of %dx%d are not of one colour (%s)"
          % (what, scale, mixed, scale, scale, s.keep(full, what + " blocks")))
    for rect, source in stretched:
        shown = [ox + rect[0] * scale, oy + rect[1] * scale, ox + rect[2] * scale, oy + rect[3] * scale]
        share = stretched_match_fraction(full, shown, source, step=3)
        check(share > 0.97, "%s at %dx: a stretched picture is not crisp (%.3f; %s)"
              % (what, scale, share, s.keep(full, what + " stretched")))
    return full


def resample(image, scale, ox=0, oy=0):
    """The WIDTH x HEIGHT picture drawn at (ox, oy) at any scale, each game
    pixel read at its centre."""
    xs = [3 * (ox + int((x + Fraction(1, 2)) * scale)) for x in range(WIDTH)]
    rows = []
    for y in range(HEIGHT):
        start = 3 * (oy + int((y + Fraction(1, 2)) * scale)) * image.width
        rows.append(b"".join(image.rgb[start + i:start + i + 3] for i in xs))
    return Image(WIDTH, HEIGHT, b"".join(rows))


def near_fraction(shot, ox, oy, source, tolerance=40):
    """Share of the source's opaque pixels (every other one) that shot shows
    at (ox, oy) within tolerance on each channel. A picture scaled by a
    fraction is smoothed, its pixels mixed with their neighbours', so few
    match exactly."""
    total = near = 0
    for y in range(0, source.height, 2):
        for x in range(0, source.width, 2):
            if source.a(x, y) == 255:
                total += 1
                near += max(abs(a - b) for a, b in zip(shot.px(ox + x, oy + y), source.px(x, y))) <= tolerance
    return near / total if total else 0.0


def smoothed_scores(assets):
    """For a game scaled by a fraction, whether each screen shows: what it
    draws at its pictures' own sizes, within a tolerance. Any other screen
    scores below 0.2 there."""
    from palvo_e2e import _without
    frames = []
    for p in range(6):
        frame = assets.image("frame01.png" if is_portrait(p) else "frame02.png")
        fl, ft = FRAME_RECTS[p][:2]
        pl, pt, pr, pb = PICTURE_RECTS[p]
        frames.append((fl, ft, _without(frame, [(x - fl, y - ft) for y in range(pt, pb)
                                                for x in range(pl, pr)])))
    cl, ct, cr, cb = COUNTDOWN_RECT
    panel = _without(assets.image("select2.png"), [(x - PANEL_POS[0], y - PANEL_POS[1])
                                                   for y in range(ct, cb) for x in range(cl, cr)])
    return {
        "title screen": lambda im: near_fraction(im, *TITLE_POS, assets.image("title.png")) > 0.7,
        "selection screen": lambda im: min(near_fraction(im, *f) for f in frames) > 0.7,
        "game": lambda im: near_fraction(im, *PANEL_POS, panel) > 0.7,
    }


def fit_of(width, height):
    """Scale and top-left of the game fitted as large as width x height
    allows with its shape kept, centred."""
    scale = min(Fraction(width, WIDTH), Fraction(height, HEIGHT))
    return scale, (width - int(WIDTH * scale)) // 2, (height - int(HEIGHT * scale)) // 2


def on_screen(point, screen, origin=(0, 0)):
    """Where a game pixel shows, as xdotool takes it, when the game is fitted
    to an area of size screen at origin."""
    scale, ox, oy = fit_of(*screen)
    return tuple(str(o + int((c + Fraction(1, 2)) * scale))
                 for o, c in zip((origin[0] + ox, origin[1] + oy), point))


def picture_extent(shot):
    """left, top, right, bottom (exclusive) of what is not black, along
    lines across the screen."""
    w, h = shot.width, shot.height
    xs = [x for y in range(h // 8, h, h // 8) for x in range(w) if shot.px(x, y) != BLACK]
    ys = [y for x in range(w // 8, w, w // 8) for y in range(h) if shot.px(x, y) != BLACK]
    check(xs and ys, "the screen is black")
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def wait_fitted(s, what, score, smoothed, screen, stretched=(), timeout=8):
    """Screenshots the whole screen until the game fills it as far as its
    shape allows, centred, black around it, and shows what: at a whole
    scale crisp and scoring score (see wait_scaled), at a fraction
    smoothed and scoring smoothed. Returns the shot."""
    sw, sh = screen
    scale, ox, oy = fit_of(sw, sh)
    pw, ph = int(WIDTH * scale), int(HEIGHT * scale)
    deadline = time.monotonic() + timeout
    while True:
        left = max(deadline - time.monotonic(), 0.5)
        if scale.denominator == 1:
            full = wait_scaled(s, what, score, lambda: (0, 0, ox, oy), screen, int(scale), stretched, left)
        else:
            full = grab(s, 0, 0, sw, sh)
            if not smoothed(resample(full, scale, ox, oy)):
                check(time.monotonic() < deadline, "no %s at %.3fx (%s)" % (what, scale, s.keep(full, what)))
                time.sleep(0.2)
                continue
        # SDL places the picture to within a pixel at some fractions. The
        # background starts black and leaves it after two frames, which a
        # slow start can show already full screen: look again.
        extent = picture_extent(full)
        if all(abs(a - b) <= 2 for a, b in zip(extent, (ox, oy, ox + pw, oy + ph))):
            break
        check(time.monotonic() < deadline, "%s: the picture covers %s, not %s (%s)"
              % (what, extent, (ox, oy, ox + pw, oy + ph), s.keep(full, what + " extent")))
        time.sleep(0.2)
    for bar in ((0, 0, sw, oy - 2), (0, oy + ph + 2, sw, sh), (0, 0, ox - 2, sh), (ox + pw + 2, 0, sw, sh)):
        if bar[2] > bar[0] and bar[3] > bar[1]:
            check(uniform_colour(full, bar, step=7) == BLACK, "%s: the bar %s is not black" % (what, bar))
    return full


def client_geometry(game):
    size = game.update_geometry()
    return game.x, game.y, size[0], size[1]


def title(game, assets):
    return game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)


def png(width, height, colour=(40, 90, 160)):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    raw = b"".join(b"\0" + bytes(colour) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


class X11:
    """Just enough Xlib (through ctypes) to ask the window manager for what
    a user would, where xdotool has no command for it."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        pass

    Event._fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    def __init__(self, display):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.d = self.lib.XOpenDisplay(display.encode())
        check(self.d, "cannot open %s through Xlib" % display)

    def atom(self, name):
        return self.lib.XInternAtom(self.d, name.encode(), 0)

    def end_full_screen(self, wid):
        """What a task bar's "leave full screen" does (EWMH _NET_WM_STATE)."""
        e = X11.Event()
        m = e.xclient
        m.type = 33   # ClientMessage
        m.send_event = 1
        m.window = int(wid)
        m.message_type = self.atom("_NET_WM_STATE")
        m.format = 32
        m.data[0] = 0   # remove
        m.data[1] = self.atom("_NET_WM_STATE_FULLSCREEN")
        m.data[3] = 2   # from a pager
        mask = (1 << 19) | (1 << 20)   # SubstructureNotify | SubstructureRedirect
        self.lib.XSendEvent(self.d, self.lib.XDefaultRootWindow(self.d), 0, mask,
                            ctypes.byref(e))
        self.lib.XFlush(self.d)

    def close(self):
        self.lib.XCloseDisplay(self.d)


# --- 1. Paused while unfocused, minimised or on another desktop ----------------

def pause_state(binary, source, assets):
    with session(wm=True, screen="1600x1200x24") as s:
        game = s.start_game(binary, cwd=source)
        title(game, assets)
        wait_until("the game has the focus", lambda: active_window(s) == game.wid)
        check(running(game), "the game does not run with the focus")

        other = s.spawn(["xmessage", "-geometry", "-0-0", "another window"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until("another window has the focus",
                   lambda: active_window(s) not in ("", game.wid))
        time.sleep(0.2)
        check(still(game), "unfocused: the game still runs")
        idle_for(game, 5, "unfocused")

        # Away to another virtual desktop and back: the game's window is
        # hidden and shown again, but the other window keeps the focus.
        s.run(["xdotool", "set_desktop", "1"])
        wait_until("the game is hidden",
                   lambda: "IsUnMapped" in s.run(["xwininfo", "-id", game.wid]))
        time.sleep(0.3)
        s.run(["xdotool", "set_desktop", "0"])
        wait_until("the game is shown again",
                   lambda: "IsViewable" in s.run(["xwininfo", "-id", game.wid]))
        check(active_window(s) not in ("", game.wid),
              "openbox gave the game the focus on the way back; the case proves nothing")
        time.sleep(0.3)
        check(still(game, 1.0), "back from another desktop, unfocused: the game runs again")
        log("unfocused, away to another desktop and back: the game stands still ok")

        # Minimised; restored with the focus, it runs again.
        s.run(["xdotool", "windowminimize", game.wid])
        wait_until("the game is minimised", lambda: "Iconic" in wm_state(s, game.wid))
        time.sleep(0.2)
        idle_for(game, 5, "minimised")

        s.run(["xdotool", "windowactivate", game.wid])
        wait_until("the game has the focus", lambda: active_window(s) == game.wid)
        check(running(game), "restored with the focus: the game stands still")
        log("minimised, restored with the focus: runs again ok")
        other.terminate()
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)


# --- 2. Repainted while paused --------------------------------------------------

def repaint_while_paused(binary, source, assets):
    # No compositor: what the other window leaves is the game's to paint.
    with session(wm=True, screen="2000x1400x24") as s:
        game = s.start_game(binary, cwd=source)
        title(game, assets)
        wait_until("the game has the focus", lambda: active_window(s) == game.wid)
        cover = s.spawn(["xmessage", "-geometry", "500x300+0+0", "-bg", "white",
                         "a window dragged across the game"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until("the other window has the focus",
                   lambda: active_window(s) not in ("", game.wid))
        wid = active_window(s)
        time.sleep(0.3)
        last = game.shot()
        check(title_score(last, assets) > 0.99, "the title is not shown before the drag")
        check(still(game), "unfocused: the game still runs")
        settle(game)

        ticks = cpu_ticks(game.pid)
        # Across the game in steps, as a drag goes, then away from it.
        for x, y in ((game.x - 200, game.y + 100), (game.x + 100, game.y + 150),
                     (game.x + 350, game.y + 250), (game.x + 500, game.y + 400), (0, 0)):
            s.run(["xdotool", "windowmove", wid, str(x), str(y)])
            time.sleep(0.15)
        time.sleep(0.3)
        check(active_window(s) == wid, "the other window lost the focus")
        shot = game.shot()
        if shot.rgb != last.rgb:
            path = s.keep(shot, "after the drag")
            raise Failure("after the drag the game's pixels differ from its last frame (%s)" % path)
        used = cpu_ticks(game.pid) - ticks
        check(used <= IDLE_TICKS, "repainting used %d CPU ticks" % used)
        check(still(game), "the repaints started the game again")
        log("a window dragged across the paused game: its last frame back, %d CPU ticks ok" % used)
        idle_for(game, 5, "unfocused after the drag")
        cover.terminate()
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)


# --- 3. A second launch brings the first to the front ----------------------------

def relaunch(binary, source, assets):
    with session(wm=True) as s:
        game = s.start_game(binary, cwd=source)
        title(game, assets)
        other = s.spawn(["xmessage", "-geometry", "-0-0", "another window"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until("another window has the focus",
                   lambda: active_window(s) not in ("", game.wid))
        s.run(["xdotool", "windowminimize", game.wid])
        wait_until("the game is minimised", lambda: "Iconic" in wm_state(s, game.wid))

        second = subprocess.run([binary], cwd=source, env=s.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20)
        said = second.stderr.decode()
        check(second.returncode == 255, "second copy: status %s" % second.returncode)
        check(said == "palvo-puzzle: another copy is already running: process %d\n" % game.pid,
              "second copy said %r" % said)
        wait_until("the first copy is restored", lambda: "Normal" in wm_state(s, game.wid))
        wait_until("the first copy has the focus", lambda: active_window(s) == game.wid)
        check("IsViewable" in s.run(["xwininfo", "-id", game.wid]), "the first copy is not viewable")
        windows = s.run(["xdotool", "search", "--name", "^%s$" % TITLE], check=False).split()
        check(windows == [game.wid], "windows titled %r: %s" % (TITLE, windows))
        title(game, assets)
        check(running(game), "the first copy came back but stands still")
        log("second launch: 255, %r; the first restored, focused and running ok" % said.strip())
        other.terminate()
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)


# --- 4. The desktop's scale ---------------------------------------------------------

def desktop_scale(binary, source, assets):
    start = centre(LAYOUT["StartButtonRect"])
    pictures = [(r, assets.puzzle(p)) for p, r in enumerate(LAYOUT["PictureRects"])]
    for how, scale in (("GDK_SCALE=2", 2), ("Xft.dpi: 192", 2), ("GDK_SCALE=3", 3),
                       ("no setting", 1)):
        with session(wm=True, screen="2600x2000x24") as s:
            env = dict(s.env)
            if how.startswith("GDK_SCALE"):
                env["GDK_SCALE"] = how.split("=")[1]
            elif how.startswith("Xft"):
                s.run(["xrdb", "-merge"], input=how.encode())
            game = s.start_game(binary, cwd=source, env=env)
            x, y, w, h = client_geometry(game)
            check((w, h) == (WIDTH * scale, HEIGHT * scale),
                  "%s: window %dx%d, not %dx%d" % (how, w, h, WIDTH * scale, HEIGHT * scale))

            def where():   # where the window manager has put it by now
                x, y, _, _ = client_geometry(game)
                return x, y, 0, 0

            wait_scaled(s, how + ": title screen", lambda im: title_score(im, assets) > 0.99,
                        where, (w, h), scale)
            x, y, _, _ = client_geometry(game)
            s.run(["xdotool", "mousemove", str(x + start[0] * scale), str(y + start[1] * scale),
                   "click", "1"])
            wait_scaled(s, how + ": selection screen", lambda im: select_score(im, assets) > 0.97,
                        where, (w, h), scale, pictures)
            game.key("Escape")
            check(game.wait_exit() == 0, "%s: Escape: status %s" % (how, game.proc.returncode))
            log("%s: window %dx%d, crisp, START clicked at %dx ok" % (how, w, h, scale))


# --- 6. Full screen -------------------------------------------------------------------

def full_screen(binary, source, assets):
    start = centre(LAYOUT["StartButtonRect"])
    picture = centre(LAYOUT["PictureRects"][1])
    # Each round: full screen, one click mapped back, leave it one way.
    pictures = [(r, assets.puzzle(p)) for p, r in enumerate(LAYOUT["PictureRects"])]
    rounds = (("F11", start, "title screen", lambda im: title_score(im, assets) > 0.99, ()),
              ("the window system", picture, "selection screen",
               lambda im: select_score(im, assets) > 0.97, pictures),
              (None, None, "game", lambda im: is_permutation(read_board(im, assets, 1)), ()))
    smoothed = smoothed_scores(assets)
    # Both fit the game at a fraction: 2.13x and 1.6x.
    for screen in ("1920x1280", "1280x1024"):
        sw, sh = (int(v) for v in screen.split("x"))
        scale = fit_of(sw, sh)[0]
        with session(wm=True, screen=screen + "x24") as s:
            game = s.start_game(binary, cwd=source)
            title(game, assets)
            wait_until("the game has the focus", lambda: active_window(s) == game.wid)
            x11 = X11(s.env["DISPLAY"])

            def shown(what, score, stretched=()):
                wait_fitted(s, "%s: %s" % (screen, what), score, smoothed[what], (sw, sh), stretched)

            try:
                for (leave, click, what, score, stretched), (_, _, then, then_score, then_stretched) \
                        in zip(rounds, rounds[1:]):
                    game.key("F11")
                    wait_until("full screen", lambda: client_geometry(game) == (0, 0, sw, sh))
                    shown(what, score, stretched)
                    s.run(["xdotool", "mousemove", *on_screen(click, (sw, sh)), "click", "1"])
                    shown(then, then_score, then_stretched)
                    if leave == "F11":
                        game.key("F11")
                    else:
                        x11.end_full_screen(game.wid)
                    wait_until("back in a window",
                               lambda: client_geometry(game)[2:] == (WIDTH, HEIGHT))
                    game.move(400, 5)
                    game.wait_for(then + " in the window", then_score)
                    log("%s: full screen at %.3gx, centred in black, a click mapped back, "
                        "left by %s ok" % (screen, scale, leave))
                # Left by the window system, one F11 is full screen again, and
                # Escape quits from there.
                game.key("F11")
                wait_until("full screen", lambda: client_geometry(game) == (0, 0, sw, sh))
                shown(*rounds[2][2:4])
            finally:
                x11.close()
            game.key("Escape")
            check(game.wait_exit() == 0, "%s: Escape: status %s" % (screen, game.proc.returncode))


# --- 7. Why an asset is missing -----------------------------------------------------

def missing_assets(binary, source, assets):
    with session() as s:
        folder = os.path.join(s.tmp, "game")
        shutil.copytree(os.path.join(source, "sozai"), os.path.join(folder, "sozai"))
        sozai = os.path.join(folder, "sozai")
        os.unlink(os.path.join(sozai, "puzzle3.png"))   # asked for twice: tiles, whole
        broken = {
            "hint.png": b"<html>not a picture</html>\n",
            "puzzle2.png": png(100, 100),        # its 140 x 100 tiles do not fit
            "puzzle5.png": png(2100, 100),       # over 2048 px a side
            "bgm.mp3": bytes(range(256)) * 64,
        }
        for name, data in broken.items():
            with open(os.path.join(sozai, name), "wb") as f:
                f.write(data)
        broken_assets = Assets(sozai)
        env = dict(s.env)
        env["XDG_DATA_HOME"] = os.path.join(s.tmp, "data")   # no pictures of the user's
        game = s.start_game(binary, cwd=folder, env=env)
        title(game, assets)
        check(running(game), "the game stands still")
        game.click(*centre(LAYOUT["StartButtonRect"]))
        # The good pictures and the wrong-sized one whole; the others not at all.
        game.wait_for("selection screen", lambda im: min(
            stretched_match_fraction(im, LAYOUT["PictureRects"][p], broken_assets.puzzle(p), step=3)
            for p in (0, 1, 3, 5)) > 0.97)
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)
        lines = sorted(game.stderr_text().splitlines())
        expected = sorted([
            "palvo-puzzle: sozai/puzzle3.png: not found",
            "palvo-puzzle: sozai/hint.png: not a PNG",
            "palvo-puzzle: sozai/puzzle2.png: wrong size for its tiles",
            "palvo-puzzle: sozai/puzzle5.png: too large",
            "palvo-puzzle: sozai/bgm.mp3: no playable MP3 audio",
        ])
        check(lines == expected, "stderr said %r" % lines)
        log("five broken assets: one line each, the game runs on ok")


CASES = {
    "pause": pause_state,
    "repaint": repaint_while_paused,
    "relaunch": relaunch,
    "scale": desktop_scale,
    "full_screen": full_screen,
    "assets": missing_assets,
}


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "xprop", "openbox", "xmessage",
                      "xrdb")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))
    for name in sys.argv[3:] or CASES:
        CASES[name](binary, source, assets)


if __name__ == "__main__":
    main(test)
