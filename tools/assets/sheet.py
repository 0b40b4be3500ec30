"""Contact sheet: every asset on a checkerboard, plus mock-ups of the title,
selection and play screens with the assets at their in-game places, so a
reviewer can judge fit and legibility from one image."""

import os

import numpy as np

from gfx import Canvas, read_rgba, stamp, text_mask, write_png
from ui import FONT_BOLD, FONT_JP

SCREEN_W, SCREEN_H = 800, 600


def put(c, img, x, y, w=None, h=None):
    """Draws an RGBA image with alpha, stretched with nearest-neighbour like
    the game's stretched draw."""
    if w is not None and (w, h) != (img.shape[1], img.shape[0]):
        ys = (np.arange(h) * img.shape[0] // h)
        xs = (np.arange(w) * img.shape[1] // w)
        img = img[ys][:, xs]
    stamp(c, img[..., 3], x, y, img[..., :3])


def screen(bg):
    return Canvas(SCREEN_W, SCREEN_H, color=bg)


def mock_title(a):
    c = screen((0.55, 0.85, 0.35))
    put(c, a["title.png"], 100, 100)
    put(c, a["start.png"], 315, 360)
    stamp(c, text_mask("音楽：ホロネ", FONT_JP, 16), 690, 580, (0.01, 0.01, 0.01))
    return c


def mock_select(a):
    c = screen((0.9, 0.4, 0.6))
    places = [(23, 30, 223, 300, 48, 60, 198, 270), (235, 65, 505, 255, 265, 87, 475, 237),
              (512, 65, 782, 255, 542, 87, 752, 237), (23, 310, 223, 580, 48, 340, 198, 550),
              (235, 345, 505, 535, 265, 367, 475, 517), (512, 345, 782, 535, 542, 367, 752, 517)]
    for i, (fl, ft, fr, fb, pl, pt, pr, pb) in enumerate(places):
        frame = a["frame01.png" if i in (0, 3) else "frame02.png"]
        put(c, frame, fl, ft, fr - fl, fb - ft)
        put(c, a["puzzle%d.png" % (i + 1)], pl, pt, pr - pl, pb - pt)
    return c


def mock_play(a, picture):
    c = screen((0.2, 0.6, 0.9))
    put(c, a["select2.png"], 650, 0)
    # The game draws "%3d" in a 60 px Japanese gothic face.
    stamp(c, text_mask("240", FONT_JP, 60), 675 + 4, 50 + 6, (1, 1, 1))
    put(c, a["hint.png"], 650, 500, 150, 100)
    img = a["puzzle%d.png" % picture]
    portrait = picture in (1, 4)
    ox, oy, cw, ch = (125, 25, 100, 140) if portrait else (45, 100, 140, 100)
    order = list(range(15))[::-1]
    for cell, tile in enumerate(order):
        tx, ty = (tile % 4) * cw, (tile // 4) * ch
        piece = img[ty:ty + ch, tx:tx + cw].copy()
        piece[..., 3] = 1
        put(c, piece, ox + (cell % 4) * cw, oy + (cell // 4) * ch)
    return c


def mock_result(a, name):
    c = screen((0.95, 0.95, 0.95) if "over" in name else (0.1, 0.1, 0.1))
    put(c, a[name], 100, 50, 600, 300)
    m = text_mask("戻るにはエンターキーを押してください", FONT_JP, 12)
    stamp(c, m, (SCREEN_W - m.shape[1]) // 2, 400, (1, 1, 1))
    return c


def checker(w, h, sq=10):
    y, x = np.mgrid[0:h, 0:w]
    v = np.where(((x // sq) + (y // sq)) % 2 == 0, 0.78, 0.62)
    return np.dstack([v, v, v])


def make_sheet(out_dir, icon_path, path):
    names = ["puzzle%d.png" % i for i in range(1, 7)] + [
        "title.png", "start.png", "hint.png", "select2.png", "frame01.png", "frame02.png",
        "gameover1.png", "gameclear1.png"]
    a = {n: read_rgba(os.path.join(out_dir, n)) for n in names}
    a["icon"] = read_rgba(icon_path)
    mocks = [mock_title(a), mock_select(a), mock_play(a, 2), mock_play(a, 4),
             mock_result(a, "gameclear1.png"), mock_result(a, "gameover1.png")]
    scale = 2  # mock-ups at half size
    mw, mh = SCREEN_W // scale, SCREEN_H // scale
    pad = 16
    W = 1600
    rows = [
        ["puzzle1.png", "puzzle2.png", "puzzle3.png"],
        ["puzzle4.png", "puzzle5.png", "puzzle6.png"],
        ["title.png", "select2.png", "start.png", "hint.png", "icon"],
        ["frame01.png", "frame02.png", "gameover1.png"],
        ["gameclear1.png"],
    ]
    heights = [max(a[n].shape[0] for n in r) + 30 for r in rows]
    H = pad + 2 * (mh + pad + 20) + sum(heights) + pad * len(rows)
    sheet = Canvas(W, H, color=(0.16, 0.17, 0.22))
    label = lambda s, x, y: stamp(sheet, text_mask(s, FONT_BOLD, 13), x, y, (0.95, 0.95, 0.95))
    titles = ["title screen", "selection", "play (picture 2)", "play (picture 4)", "game clear", "game over"]
    for k, m in enumerate(mocks):
        x = pad + (k % 3) * (mw + pad)
        y = pad + (k // 3) * (mh + pad + 20)
        small = m.rgb[::scale, ::scale]
        sheet.rgb[y + 18:y + 18 + mh, x:x + mw] = small
        label(titles[k], x, y)
    y = pad + 2 * (mh + pad + 20)
    for r, hgt in zip(rows, heights):
        x = pad
        for n in r:
            img = a[n]
            h, w = img.shape[:2]
            label("%s  %dx%d" % (n if n != "icon" else "data/palvo-puzzle.png", w, h), x, y)
            if x + w > W:
                break
            sheet.rgb[y + 18:y + 18 + h, x:x + w] = checker(w, h)
            put(sheet, img, x, y + 18)
            x += max(w, 150) + pad
        y += hgt + pad
    write_png(path, sheet.rgba8(opaque=True))
