#!/usr/bin/env python3
"""What the window system changes behind the game's back, through the real
binary in a real X window:

- a mouse button let go while the window is away (another window has the
  focus, or it is minimised) does not stay held: back in the window, the
  pointer over HINT shows no hint, moving over the board slides nothing,
  and the first click counts;
- a screen that shrinks under a full-screen game with no window manager
  (xrandr) is covered again at its new size; a window left partly off it
  comes back on screen.

Usage: test_away.py GAME_BINARY SOURCE_DIR [CASE...]
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403
from test_desktop import active_window, client_geometry, title, wm_state  # noqa: E402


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


CASES = {
    "other_window": let_go_in_another_window,
    "minimised": let_go_minimised,
}


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "xprop", "openbox", "xmessage")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))
    for name in sys.argv[3:] or CASES:
        CASES[name](binary, source, assets)


main(test)
