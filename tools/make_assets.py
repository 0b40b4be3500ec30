#!/usr/bin/python3
"""Regenerates the game's images and music into sozai/, the icons into
data/icons/, and tools/contact_sheet.png. Deterministic: every random choice
comes from a fixed seed, so a rerun on the same Debian release gives the same
files.

Usage: tools/make_assets.py [--only NAME ...] [--no-music]"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "assets"))

import icons  # noqa: E402
import music  # noqa: E402
import pictures  # noqa: E402
import sheet  # noqa: E402
import ui  # noqa: E402

ROOT = os.path.dirname(HERE)
SOZAI = os.path.join(ROOT, "sozai")
DATA = os.path.join(ROOT, "data")
ICON = icons.icon_path(DATA, 256)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--only", nargs="*", help="file names to remake, e.g. puzzle3.png bgm.mp3")
    ap.add_argument("--no-music", action="store_true")
    args = ap.parse_args()
    os.makedirs(SOZAI, exist_ok=True)
    os.makedirs(DATA, exist_ok=True)
    jobs = dict(pictures.PICTURES)
    jobs.update(ui.UI)
    if not args.no_music:
        jobs["bgm.mp3"] = music.make_bgm
    for name, make in jobs.items():
        if args.only and name not in args.only:
            continue
        t = time.time()
        make(os.path.join(SOZAI, name))
        print("%-16s %5.1f s" % (name, time.time() - t), flush=True)
    if not args.only or "icon" in args.only:
        icons.make_icons(DATA)
    sheet.make_sheet(SOZAI, ICON, os.path.join(HERE, "contact_sheet.png"))
    print("contact_sheet.png written")


if __name__ == "__main__":
    main()
