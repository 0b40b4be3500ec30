"""The application icon in every hicolor size: a dark plate holding the 4 x 4
puzzle, one picture (a sunset over hills) across fifteen tiles and the gap at
the bottom right. Each size is drawn on its own pixel grid rather than scaled
down from the largest: from 32 px up the tiles are shapes rendered at that
size, below it each tile is one flat colour with a one-pixel bevel, since a
picture scaled into 3 to 5 pixels is only a smudge."""

import os

import numpy as np

from gfx import Canvas, hexc, ramp, rrect, write_png

# The AppStream id, which names the desktop entry and the icon files too.
# cmake/install.cmake has the same in PALVO_APP_ID.
APP_ID = "org.palvo.puzzle"
SIZES = (16, 24, 32, 48, 64, 128, 256)

# size: (margin, cell, gutter, plate radius, tile radius); whole pixels so
# every tile edge falls on a pixel edge: 2 * margin + 4 * cell + 3 * gutter
# is the size.
LAYOUT = {
    16: (2, 3, 0, 2.5, 0),
    24: (2, 5, 0, 3.5, 0),
    32: (3, 5, 2, 5, 1),
    48: (3, 9, 2, 7, 2),
    64: (5, 12, 2, 10, 2.5),
    128: (9, 26, 2, 22, 4),
    256: (18, 52, 4, 44, 7),
}

PLATE = hexc("1a2248")
SUN = np.array(hexc("fff1c4"))
HILL = np.array(hexc("3a8a5a"))


def picture(u, v):
    """The sunset in grid units: (0, 0) top-left of the tiles, (1, 1) bottom-right."""
    sky = ramp([(0, hexc("3a4ab0")), (0.55, hexc("f08a78")), (1, hexc("ffd27a"))], v * 1.49)
    hill = v > 0.69 + 0.08 * np.sin(7.5 * u + 0.53)
    sun = np.hypot(u - 0.64, v - 0.46) < 0.15
    out = np.where(sun[..., None], SUN, sky)
    return np.where(hill[..., None], HILL * (1 - (v - 0.69) * 0.75)[..., None], out)


def tile_colour(col, row, samples=12):
    """The picture's mean colour over one tile, for sizes too small to show it."""
    k = (np.arange(samples) + 0.5) / samples
    u, v = np.meshgrid((col + k) / 4, (row + k) / 4)
    return picture(u, v).reshape(-1, 3).mean(axis=0)


def plate(c, s):
    if s >= 64:
        # Room for a soft shadow under a slightly inset plate.
        inset = s / 42
        r = LAYOUT[s][3]
        c.shape(rrect(inset * 1.3, inset * 2, s - inset * 0.3, s - inset * 0.3, r), (0, 0, s, s),
                (0.05, 0.05, 0.12), soft=s / 42, opacity=0.4)
        c.shape(rrect(inset, inset, s - inset, s - inset, r), (0, 0, s, s), PLATE)
    else:
        c.shape(rrect(0, 0, s, s, LAYOUT[s][3]), (0, 0, s, s), PLATE)


def small_tiles(c, s):
    m, cell, gutter, _, _ = LAYOUT[s]
    for i in range(15):
        col, row = i % 4, i // 4
        x0, y0 = m + col * (cell + gutter), m + row * (cell + gutter)
        flat = tile_colour(col, row)
        c.rgb[y0:y0 + cell, x0:x0 + cell] = flat
        c.rgb[y0, x0:x0 + cell] = flat + (1 - flat) * 0.35          # lit top edge
        c.rgb[y0:y0 + cell, x0] = flat + (1 - flat) * 0.35          # lit left edge
        c.rgb[y0 + cell - 1, x0 + 1:x0 + cell] = flat * 0.6         # shaded bottom
        c.rgb[y0 + 1:y0 + cell, x0 + cell - 1] = flat * 0.6         # shaded right
        c.a[y0:y0 + cell, x0:x0 + cell] = 1.0
    # The gap reads as a hole: a little darker than the plate.
    x0 = y0 = m + 3 * (cell + gutter)
    c.rgb[y0:y0 + cell, x0:x0 + cell] = np.array(PLATE) * 0.55


def large_tiles(c, s):
    m, cell, gutter, _, r = LAYOUT[s]
    grid = 4 * cell + 3 * gutter
    rim = 1.0 if s < 128 else s / 128
    for i in range(15):
        col, row = i % 4, i // 4
        x0, y0 = m + col * (cell + gutter), m + row * (cell + gutter)
        box = (x0, y0, x0 + cell, y0 + cell)
        face = rrect(x0, y0, x0 + cell, y0 + cell, r)
        c.shape(face, box, lambda X, Y: picture((X - m) / grid, (Y - m) / grid))
        if s < 64:
            continue   # the gutters alone part the tiles; a rim would fill them
        # A light rim inside the edge keeps neighbouring tiles apart.
        c.shape(lambda X, Y, face=face: np.abs(face(X, Y) + rim) - rim / 2 - 0.25,
                box, (1, 1, 1), opacity=0.45)


def make_icon(s):
    c = Canvas(s, s, alpha=0.0)
    plate(c, s)
    (small_tiles if s < 32 else large_tiles)(c, s)
    return c


def icon_path(data_dir, s):
    return os.path.join(data_dir, "icons", "hicolor", "%dx%d" % (s, s), "apps", APP_ID + ".png")


def make_icons(data_dir):
    """Writes every size under data_dir/icons/hicolor/; returns the paths."""
    paths = []
    for s in SIZES:
        path = icon_path(data_dir, s)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_png(path, make_icon(s).rgba8())
        paths.append(path)
    return paths
