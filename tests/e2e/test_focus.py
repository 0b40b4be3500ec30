#!/usr/bin/env python3
"""While another window has the focus, or the game is minimised, the game
stands still (its picture stops changing, it burns no CPU) but its
countdown runs on; afterwards it resumes.

The countdown is read without OCR: its three glyphs are compared with each
other. At the start it shows 23x, so the hundreds glyph is a "2" and the
tens glyph a "3". The inactive spells are placed so that a clock that ran
on shows 22x after the first and 21x after the second, while a clock that
stood still would still show 23x / 22x.

Usage: test_focus.py GAME_BINARY SOURCE_DIR
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403

PICTURE = 1
FIRST_SPELL_ENDS = 14.0    # seconds of game time: countdown 225, tens "2"
SECOND_SPELL_ENDS = 25.0   # countdown 214, tens "1"
IDLE_TICKS = 5             # CPU ticks (10 ms) a standing game may use


def countdown_glyphs(shot, assets):
    mask = white_mask(shot, COUNTDOWN_RECT, assets.image("select2.png"), PANEL_POS)
    found = glyphs(mask)
    check(len(found) == 3, "countdown does not show three digits (%d glyphs)" % len(found))
    return found


def wait_active(s, wid, active, timeout=5):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = s.run(["xdotool", "getactivewindow"], check=False).strip()
        if (now == wid) == active:
            return
        time.sleep(0.05)
    raise Failure("game window did not %s the focus" % ("get" if active else "lose"))


def wait_state(s, wid, state, timeout=5):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if "window state: " + state in s.run(["xprop", "-id", wid, "WM_STATE"], check=False):
            return
        time.sleep(0.05)
    raise Failure("game window did not become %s" % state)


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.monotonic()))


def check_moving(game, what):
    a = game.shot()
    time.sleep(0.3)
    b = game.shot()
    check(a.px(10, 10) != b.px(10, 10), "%s: the background stopped cycling" % what)
    return b


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "xprop", "openbox", "xmessage")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))

    # A large screen leaves room for the other window beside the game's.
    with session(wm=True, screen="1600x1200x24") as s:
        game = s.start_game(binary, cwd=source)
        wait_active(s, game.wid, True)
        game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
        game.click(*centre(START_BUTTON))
        game.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)
        game.click(*centre(PICTURE_RECTS[PICTURE]))
        started = time.monotonic()
        shot = game.wait_for("game", lambda im: is_permutation(read_board(im, assets, PICTURE)))
        two, three, _ = countdown_glyphs(shot, assets)
        check(two != three, "countdown at the start does not read 23x")
        shot = check_moving(game, "at the start")
        ticks = cpu_ticks(game.pid)
        time.sleep(1.0)
        active_ticks = cpu_ticks(game.pid) - ticks
        log("active: %d CPU ticks per second" % active_ticks)

        # Spell 1: another window takes the focus.
        other = s.spawn(["xmessage", "-geometry", "-0-0", "another window"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_active(s, game.wid, False)
        time.sleep(0.2)
        ticks = cpu_ticks(game.pid)
        frozen = game.shot()
        time.sleep(0.5)
        check(game.shot().rgb == frozen.rgb, "focus lost: the picture still changes")
        sleep_until(started + FIRST_SPELL_ENDS)
        idle = cpu_ticks(game.pid) - ticks
        check(idle <= IDLE_TICKS, "focus lost: the game used %d CPU ticks" % idle)
        s.run(["xdotool", "windowactivate", game.wid])
        wait_active(s, game.wid, True)
        shot = check_moving(game, "focus back")
        hundreds, tens, _ = countdown_glyphs(shot, assets)
        check(tens == two and hundreds == two,
              "focus back: countdown does not read 22x; the clock stood still too")
        log("focus lost: picture still, %d CPU ticks; countdown ran on; resumed ok" % idle)
        other.terminate()

        # Spell 2: minimised.
        before = game.shot().px(10, 10)
        s.run(["xdotool", "windowminimize", game.wid])
        wait_state(s, game.wid, "Iconic")
        time.sleep(0.2)
        ticks = cpu_ticks(game.pid)
        sleep_until(started + SECOND_SPELL_ENDS)
        idle = cpu_ticks(game.pid) - ticks
        check(idle <= IDLE_TICKS, "minimised: the game used %d CPU ticks" % idle)
        s.run(["xdotool", "windowactivate", game.wid])
        wait_state(s, game.wid, "Normal")
        wait_active(s, game.wid, True)
        # The first frames after the restore may still show the bare root.
        after = game.wait_for("game after the restore",
                              lambda im: panel_score(im, assets) > 0.99).px(10, 10)
        frames = frames_between(before, after)
        check(frames <= 90, "minimised: %d frames went by" % frames)
        shot = check_moving(game, "restored")
        hundreds, tens, _ = countdown_glyphs(shot, assets)
        check(hundreds == two and tens not in (two, three),
              "restored: countdown does not read 21x; the clock stood still too")
        log("minimised: %d CPU ticks, at most %d frames; countdown ran on; resumed ok"
            % (idle, frames))

        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: exit status %s" % game.proc.returncode)


main(test)
