#!/usr/bin/env python3
"""The portable zip as a player on Windows uses it: unpacked into a folder
named ゲーム, started from there, a game played from the title to game clear
and back, with the credit drawn in the shipped font (there is no other) and
the music reaching the sound device during the game only, as the MP3 decodes.

Usage: test_zip.py SOURCE_DIR ZIP SETUP_EXE
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_e2e import *  # noqa: E402,F401,F403
import music  # noqa: E402

CREDIT_GLYPHS = 6   # 音楽：ホロネ


def credit_glyphs(shot):
    """The credit's glyphs: pure black on the title's cycling background."""
    rect = (CREDIT_POS[0] - 4, CREDIT_POS[1] - 4, WIDTH, HEIGHT)
    mask = {(x, y) for y in range(rect[1], rect[3]) for x in range(rect[0], rect[2])
            if shot.px(x, y) == (0, 0, 0)}
    return glyphs(mask)


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "wine", "sox")
    source, zip_path, _ = arguments()
    assets = Assets(os.path.join(source, "sozai"))

    with wine_session(source) as s:
        folder = s.unzip(zip_path)
        audio = os.path.join(s.drive_c, "audio.raw")
        env = dict(s.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=s.windows_path(audio))
        sound = music.Recording(audio)

        game = s.start_game(os.path.join(folder, EXE), cwd=folder, env=env)
        check(game.update_geometry() == (WIDTH, HEIGHT),
              "the window is %dx%d, not %dx%d" % (game.update_geometry() + (WIDTH, HEIGHT)))
        game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
        # The background starts black, as the credit is: it shows from the
        # second frame on.
        shot = game.wait_for("the credit as %d different glyphs" % CREDIT_GLYPHS,
                             lambda im: len(set(credit_glyphs(im))) == CREDIT_GLYPHS)
        found = credit_glyphs(shot)
        check(len(found) == CREDIT_GLYPHS, "the credit has %d glyphs" % len(found))
        log("window %r, 800 x 600, title art and the credit's %d glyphs ok" % (TITLE, len(found)))

        game.click(*centre(START_BUTTON))
        game.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)
        log("START -> selection ok")

        p = readable_picture(assets, [1, 0, 2, 3, 4, 5])
        sound.mark("before play")
        game.click(*centre(PICTURE_RECTS[p]))
        shot = game.wait_for("a board", lambda im: is_permutation(read_board(im, assets, p)))
        board = read_board(shot, assets, p)
        check(board != list(range(16)), "the board is not scrambled: %s" % board)
        log("picture %d -> scrambled board %s" % (p + 1, board))

        gap = board.index(15)
        ox, oy, cw, ch = layout_of(p)
        cell = gap - 4 if gap >= 4 else gap + 4   # the tile above the gap, or below
        game.click(ox + (cell % 4) * cw + cw // 2, oy + (cell // 4) * ch + ch // 2)
        slid = list(board)
        slid[gap], slid[cell] = slid[cell], slid[gap]
        game.wait_for("the tile slid into the gap", lambda im: read_board(im, assets, p) == slid)
        log("a slide: cell %d -> %d ok" % (cell, gap))
        sound.wait_for_seconds(2.0)   # music enough to compare

        sound.mark("play ends")
        game.key("F5")
        game.wait_for("game-clear screen", lambda im: result_score(im, assets, "gameclear1.png") > 0.99)
        sound.mark("game clear")
        log("F5 -> game clear ok")
        game.key("Return")
        game.wait_for("selection after Enter", lambda im: select_score(im, assets) > 0.97)
        log("Enter -> selection ok")
        sound.wait_for_seconds(1.0)

        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: exit status %s" % game.proc.returncode)
        check(game.stderr_text() == "", "the game complained: %r" % game.stderr_text())
        log("Escape -> 0 ok")
        sound.check_play_only(os.path.join(source, "sozai", "bgm.mp3"), "before play",
                              "play ends", "game clear")


main(test)
