#!/usr/bin/env python3
"""How large the game shows on each screen, through the real binary in a
real X window:

- windowed, the desktop's scale where it fits, else the largest size that
  fits the screen together with the window manager's frame, smoothed, with
  clicks mapped back;
- full screen, as large as the screen allows with the game's shape kept:
  below 1x on a small screen, smoothed at a fraction, crisp at a whole scale
  even after a fraction;
- without a window manager, full screen covers the display all the same and
  clicks land where they point, in it and back in the window.

Usage: test_fit.py GAME_BINARY SOURCE_DIR [CASE...]
"""
import os
import sys
import time
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403
from test_desktop import (active_window, client_geometry, fit_of, grab, on_screen,  # noqa: E402
                          resample, smoothed_scores, title, wait_fitted)


def smoothed_share(shot, scale, ox, oy, source, at):
    """Share of the screen pixels over the source's opaque inside (drawn at
    game position at, scaled by scale from (ox, oy)) whose colour the source
    does not have. Nearest-neighbour scaling only repeats source pixels: 0."""
    colours = {source.px(x, y) for y in range(source.height) for x in range(source.width)}
    total = foreign = 0
    for y in range(int(at[1] * scale), int((at[1] + source.height) * scale), 2):
        for x in range(int(at[0] * scale), int((at[0] + source.width) * scale), 2):
            sx, sy = int(x / scale) - at[0], int(y / scale) - at[1]
            inside = all(0 <= sx + i < source.width and 0 <= sy + j < source.height and
                         source.a(sx + i, sy + j) == 255 for i in (-1, 0, 1) for j in (-1, 0, 1))
            if inside:
                total += 1
                foreign += shot.px(ox + x, oy + y) not in colours
    return foreign / total if total else 0.0


def frame_extents(s, wid):
    """left, right, top, bottom of the window manager's frame, or None
    while it has not said."""
    values = s.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"], check=False).partition("=")[2]
    return tuple(int(v) for v in values.split(",")) if values.count(",") == 3 else None


# --- Windowed, a scale that does not fit ---------------------------------------

def fits_with_frame(binary, source, assets):
    sw, sh = 1920, 1080
    smoothed = smoothed_scores(assets)
    with session(wm=True, screen="%dx%dx24" % (sw, sh)) as s:
        env = dict(s.env)
        env["GDK_SCALE"] = "2"   # 1600 x 1200 would not fit
        game = s.start_game(binary, cwd=source, env=env)

        def seen(what, score):
            deadline = time.monotonic() + 8
            while True:
                x, y, w, h = client_geometry(game)
                shot = grab(s, x, y, w, h)
                if score(resample(shot, Fraction(w, WIDTH))):
                    return (x, y, w, h), shot
                check(time.monotonic() < deadline, "no %s in the %dx%d window (%s)"
                      % (what, w, h, s.keep(shot, what)))
                time.sleep(0.2)

        def as_large_as_fits():
            frame = frame_extents(s, game.wid)
            return frame and client_geometry(game)[3] + frame[2] + frame[3] >= 0.98 * sh

        # Until the frame is known the window leaves room for a large one.
        wait_until("the window as large as fits", as_large_as_fits)
        x, y, w, h = client_geometry(game)
        left, right, top, bottom = frame_extents(s, game.wid)
        check(w * HEIGHT == h * WIDTH, "window %dx%d: not the game's shape" % (w, h))
        check(x - left >= 0 and y - top >= 0 and x + w + right <= sw and y + h + bottom <= sh,
              "window %dx%d at %d,%d with frame %s is not inside %dx%d"
              % (w, h, x, y, (left, right, top, bottom), sw, sh))
        (x, y, w, h), shot = seen("title screen", smoothed["title screen"])
        scale = Fraction(w, WIDTH)
        share = smoothed_share(shot, scale, 0, 0, assets.image("title.png"), TITLE_POS)
        check(share > 0.05, "at %.3fx the title is not smoothed (%.3f; %s)"
              % (scale, share, s.keep(shot, "unsmoothed title")))
        s.run(["xdotool", "mousemove", *on_screen(centre(LAYOUT["StartButtonRect"]), (w, h), (x, y)),
               "click", "1"])
        seen("selection screen", smoothed["selection screen"])
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)
        log("GDK_SCALE=2 on %dx%d: window %dx%d (%.3fx) with its frame %s inside the screen, "
            "smoothed, START clicked ok" % (sw, sh, w, h, scale, (left, right, top, bottom)))


# --- Full screen -------------------------------------------------------------------

def full_screen_sizes(binary, source, assets):
    smoothed = smoothed_scores(assets)
    pictures = [(r, assets.puzzle(p)) for p, r in enumerate(LAYOUT["PictureRects"])]
    # 2x on 1920 x 1200 comes after a window too large for 2x, smoothed.
    for sw, sh, asked in ((1920, 1080, "1"), (640, 480, "1"), (1920, 1200, "2")):
        screen = (sw, sh)
        scale, ox, oy = fit_of(sw, sh)
        what = "%dx%d" % screen
        with session(wm=True, screen=what + "x24") as s:
            env = dict(s.env)
            env["GDK_SCALE"] = asked
            game = s.start_game(binary, cwd=source, env=env)
            wait_until("the game has the focus", lambda: active_window(s) == game.wid)
            game.key("F11")
            wait_until("full screen", lambda: client_geometry(game) == (0, 0, sw, sh))
            full = wait_fitted(s, what + ": title screen", lambda im: title_score(im, assets) > 0.99,
                               smoothed["title screen"], screen)
            if scale.denominator != 1:
                share = smoothed_share(full, scale, ox, oy, assets.image("title.png"), TITLE_POS)
                check(share > 0.05, "%s: at %.3fx the title is not smoothed (%.3f; %s)"
                      % (what, scale, share, s.keep(full, what + " unsmoothed")))
            s.run(["xdotool", "mousemove", *on_screen(centre(LAYOUT["StartButtonRect"]), screen),
                   "click", "1"])
            wait_fitted(s, what + ": selection screen", lambda im: select_score(im, assets) > 0.97,
                        smoothed["selection screen"], screen, pictures)
            game.key("Escape")
            check(game.wait_exit() == 0, "%s: Escape: status %s" % (what, game.proc.returncode))
            log("%s: full screen at %.3gx, centred in black, START clicked ok" % (what, scale))


# --- Full screen with no window manager --------------------------------------------

def full_screen_alone(binary, source, assets):
    screen = sw, sh = 1280, 1024
    smoothed = smoothed_scores(assets)
    with session(screen="%dx%dx24" % screen) as s:
        game = s.start_game(binary, cwd=source)
        title(game, assets)
        game.key("F11")
        wait_until("the display covered", lambda: client_geometry(game) == (0, 0, sw, sh))
        wait_fitted(s, "title screen", lambda im: title_score(im, assets) > 0.99,
                    smoothed["title screen"], screen)
        s.run(["xdotool", "mousemove", *on_screen(centre(LAYOUT["StartButtonRect"]), screen),
               "click", "1"])
        wait_fitted(s, "selection screen", lambda im: select_score(im, assets) > 0.97,
                    smoothed["selection screen"], screen)
        game.key("F11")
        wait_until("back in a window", lambda: client_geometry(game)[2:] == (WIDTH, HEIGHT))
        game.move(WIDTH // 2, 5)
        game.wait_for("selection screen in the window", lambda im: select_score(im, assets) > 0.97)
        game.click(*centre(LAYOUT["PictureRects"][1]))
        game.wait_for("game in the window", lambda im: is_permutation(read_board(im, assets, 1)))
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)
        log("no window manager: F11 covers %dx%d, START clicked there; back in the window, "
            "a picture clicked ok" % screen)


CASES = {
    "window": fits_with_frame,
    "full_screen": full_screen_sizes,
    "alone": full_screen_alone,
}


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "xprop", "openbox")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))
    for name in sys.argv[3:] or CASES:
        CASES[name](binary, source, assets)


main(test)
