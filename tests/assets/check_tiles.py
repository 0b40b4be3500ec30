#!/usr/bin/python3
"""Checks that every tile in play of each puzzle picture can be placed by eye:
its grey (luma) standard deviation is at least MIN_STD, so it is no flat
patch, and its 8 x 8 bilinear thumbnail is at least MIN_DIST (RMS over RGB,
0-255) from every other tile's, so no two tiles look alike. Prints both
figures for every picture. Tiles in play are the 4 x 4 cut less the
bottom-right one, which the game never shows.
Usage: check_tiles.py [SOZAI_DIR]   (default: sozai)
Needs: python3-numpy, imagemagick."""

import subprocess
import sys

import numpy as np

MIN_STD = 22.0
MIN_DIST = 12.0
THUMB = 8
PICTURES = {1: (400, 560), 2: (560, 400), 3: (560, 400), 4: (400, 560), 5: (560, 400), 6: (560, 400)}


def read_rgb(path):
    out = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "PPM:-"],
                         check=True, capture_output=True).stdout
    parts = out.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(np.float64)


def bilinear_weights(n_in, n_out):
    """Resampling matrix of a triangle filter widened by the scale factor, as
    common image libraries' bilinear downscale: every source pixel counts."""
    scale = n_in / n_out
    src = np.arange(n_in) + 0.5
    centre = (np.arange(n_out) + 0.5) * scale
    wts = np.clip(1 - np.abs(src[None, :] - centre[:, None]) / scale, 0, None)
    return wts / wts.sum(axis=1, keepdims=True)


def tiles(img):
    h, w = img.shape[:2]
    th, tw = h // 4, w // 4
    return [img[r * th:(r + 1) * th, c * tw:(c + 1) * tw] for r in range(4) for c in range(4)][:15]


def measure(img):
    """Per tile luma std and, per tile pair, the thumbnail RMS distance."""
    ts = tiles(img)
    th, tw = ts[0].shape[:2]
    wy, wx = bilinear_weights(th, THUMB), bilinear_weights(tw, THUMB)
    stds = [float(np.std(t @ np.array([0.299, 0.587, 0.114]))) for t in ts]
    thumbs = [np.einsum("yh,hwc,xw->yxc", wy, t, wx) for t in ts]
    pairs = {}
    for i in range(len(ts)):
        for j in range(i + 1, len(ts)):
            pairs[(i, j)] = float(np.sqrt(np.mean((thumbs[i] - thumbs[j]) ** 2)))
    return stds, pairs


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "sozai"
    failures = 0
    for n, (w, h) in PICTURES.items():
        name = "puzzle%d.png" % n
        try:
            img = read_rgb("%s/%s" % (folder, name))
        except (OSError, subprocess.CalledProcessError):
            print("FAIL: %s does not decode" % name)
            failures += 1
            continue
        if img.shape[:2] != (h, w):
            print("FAIL: %s is %dx%d, want %dx%d" % (name, img.shape[1], img.shape[0], w, h))
            failures += 1
            continue
        stds, pairs = measure(img)
        low = min(range(15), key=lambda k: stds[k])
        close = min(pairs, key=pairs.get)
        print("%s: min tile std %.1f (tile %d), min pair distance %.1f (tiles %d, %d)"
              % (name, stds[low], low, pairs[close], close[0], close[1]))
        flat = [k for k in range(15) if stds[k] < MIN_STD]
        if flat:
            print("FAIL: %s has flat tiles %s (grey std %s, want >= %g)"
                  % (name, flat, ", ".join("%.1f" % stds[k] for k in flat), MIN_STD))
            failures += 1
        alike = sorted(p for p in pairs if pairs[p] < MIN_DIST)
        if alike:
            print("FAIL: %s has look-alike tiles %s (thumbnail distance %s, want >= %g)"
                  % (name, alike, ", ".join("%.1f" % pairs[p] for p in alike), MIN_DIST))
            failures += 1
    if failures:
        print("%d tile check(s) failed in %s" % (failures, folder))
        return 1
    print("every tile in %s can be told apart" % folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
