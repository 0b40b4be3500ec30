#!/usr/bin/env python3
"""Installed like a Linux game: `cmake --install` to a prefix puts the
binary, the assets, a valid desktop entry, the metainfo, the man page and
the icon at every size in their places; the installed game, moved elsewhere
and started from an unrelated folder, finds its assets, while a sozai/
folder in the working folder still wins.

Usage: test_install.py CMAKE BUILD_DIR SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403

MAGENTA = (255, 0, 255)
APP_ID = "org.palvo.puzzle"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo")
    cmake, build, source = sys.argv[1], sys.argv[2], sys.argv[3]
    assets = Assets(os.path.join(source, "sozai"))

    with session() as s:
        prefix = install(s, cmake, build)
        desktop = "share/applications/%s.desktop" % APP_ID
        icons = {n: "share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID) for n in ICON_SIZES}
        expected = ["bin/palvo-puzzle", desktop, "share/metainfo/%s.metainfo.xml" % APP_ID,
                    "share/man/man6/palvo-puzzle.6"] + list(icons.values())
        expected += ["share/palvo-puzzle/sozai/" + name
                     for name in sorted(os.listdir(os.path.join(source, "sozai")))]
        missing = [p for p in expected if not os.path.isfile(os.path.join(prefix, p))]
        check(not missing, "not installed: %s" % missing)
        check(os.access(os.path.join(prefix, "bin/palvo-puzzle"), os.X_OK),
              "installed binary is not executable")
        for n, path in icons.items():
            icon = load_png(os.path.join(prefix, path))
            check((icon.width, icon.height) == (n, n),
                  "%s is %dx%d" % (path, icon.width, icon.height))
            check(icon.alpha is not None, "%s has no alpha channel" % path)
        with open(os.path.join(prefix, desktop)) as f:
            entry = f.read().splitlines()
        check("Icon=" + APP_ID in entry, "the desktop entry does not name the icon %s" % APP_ID)
        if have_tools("desktop-file-validate"):
            result = subprocess.run(["desktop-file-validate", os.path.join(prefix, desktop)],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            check(result.returncode == 0 and not result.stdout.strip(),
                  "desktop-file-validate: %s" % result.stdout.decode(errors="replace"))
        log("installed files ok")

        # Another prefix than the one installed to: the assets are found
        # relative to the binary, not at a path fixed at build time.
        moved = os.path.join(s.tmp, "elsewhere", "opt")
        os.makedirs(os.path.dirname(moved))
        shutil.move(prefix, moved)
        binary = os.path.join(moved, "bin", "palvo-puzzle")

        title_from_anywhere(s, binary, assets)
        log("installed game started elsewhere found its assets ok")

        own = tempfile.mkdtemp(dir=s.tmp)
        os.mkdir(os.path.join(own, "sozai"))
        width, height = 600, 250
        subprocess.run([imagemagick_convert(), "-size", "%dx%d" % (width, height), "xc:#ff00ff",
                        "PNG24:" + os.path.join(own, "sozai", "title.png")], check=True)
        game = s.start_game(binary, cwd=own)
        game.wait_for("title from the working folder's sozai/",
                      lambda im: uniform_colour(im, (TITLE_POS[0], TITLE_POS[1], TITLE_POS[0] + width,
                                                         TITLE_POS[1] + height), step=3) == MAGENTA)
        game.key("Escape")
        check(game.wait_exit() == 0, "own sozai/: exit status %s" % game.proc.returncode)
        log("a sozai/ folder in the working folder wins ok")


main(test)
