"""Title, buttons, side panel, frames, result banners and the desktop icon.
Everything that sits on the cycling background keeps an outline and alpha
around its shape, so it reads on any background colour from black to white."""

import numpy as np

from gfx import (Canvas, blur, circle, dilate, fbm, hexc, hsv, mix, polygon,
                 ramp, rrect, segment, smoothstep, stamp, text_mask, union)

FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_ROUND = "/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf"
FONT_JP = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"


def fitted_text(text, font, size, max_w, stroke=0):
    """The largest size up to `size` whose ink fits in max_w px."""
    while True:
        m = text_mask(text, font, size, stroke=stroke)
        if m.shape[1] <= max_w or size <= 8:
            return m
        size -= 2


def fancy_text(c, mask, x, y, fill, outline=(0.12, 0.1, 0.2), width=3.0,
               shadow=4, inner=None):
    """Shadow, outline, optional light inner rim, then the gradient fill."""
    if shadow:
        sh = blur(dilate(mask, width), 2) * 0.55
        stamp(c, sh, x + shadow, y + shadow, (0.05, 0.05, 0.1))
    stamp(c, dilate(mask, width), x, y, outline)
    if inner is not None:
        stamp(c, dilate(mask, 1.2), x, y, inner)
    stamp(c, mask, x, y, fill)


def bevel_box(c, x0, y0, x1, y1, r, top, bottom, rim=(0.1, 0.1, 0.15), rim_w=2.5, gloss=True):
    """A rounded button face with a rim, vertical gradient and a glossy top."""
    c.shape(rrect(x0, y0, x1, y1, r), (x0 - 1, y0 - 1, x1 + 1, y1 + 1), rim)
    c.shape(rrect(x0 + rim_w, y0 + rim_w, x1 - rim_w, y1 - rim_w, max(r - rim_w, 1)),
            (x0, y0, x1, y1), lambda X, Y: ramp([(0, top), (1, bottom)], (Y - y0) / (y1 - y0)))
    if gloss:
        gh = (y1 - y0) * 0.42
        c.shape(rrect(x0 + rim_w + 3, y0 + rim_w + 2, x1 - rim_w - 3, y0 + rim_w + 2 + gh, max(r - rim_w - 2, 1)),
                (x0, y0, x1, y0 + gh + 6), (1, 1, 1), opacity=0.22)


# ------------------------------------------------------------ title

def make_title(path):
    w, h = 600, 250
    c = Canvas(w, h, alpha=0.0)
    letters = "PALVO"
    cols = [hexc(s) for s in ("ff5a6e", "ffb23f", "3fcf8e", "3fa8ff", "b06bff")]
    size, gap = 98, 8
    x0 = (w - (5 * size + 4 * gap)) // 2
    y0 = 14
    for i, (ch, col) in enumerate(zip(letters, cols)):
        # alternate tiles sit a little out of line, as if mid-slide
        tx = x0 + i * (size + gap)
        ty = y0 + (6 if i % 2 else 0)
        c.shape(rrect(tx + 5, ty + 7, tx + size + 5, ty + size + 7, 16),
                (tx, ty, tx + size + 10, ty + size + 12), (0.05, 0.05, 0.12), soft=4, opacity=0.45)
        bevel_box(c, tx, ty, tx + size, ty + size, 16, tuple(mix(col, (1, 1, 1), 0.35)),
                  tuple(np.array(col) * 0.7), rim=(0.12, 0.1, 0.2), rim_w=3)
        m = text_mask(ch, FONT_ROUND, 84)
        mh, mw = m.shape
        lx = int(tx + (size - mw) / 2)
        ly = int(ty + (size - mh) / 2) + 2
        stamp(c, m, lx + 2, ly + 3, tuple(np.array(col) * 0.45))
        stamp(c, m, lx, ly, (1, 1, 0.98))
    # "puzzle" in a rounded face on a ribbon-like pill. The pill is sized from
    # the word's ink, outline included, so no ascender or descender reaches
    # the pill's rim.
    m = text_mask("puzzle", FONT_ROUND, 84, stroke=4)
    mh, mw = m.shape
    halo = dilate(m, 3.5)
    rows, cols = np.nonzero(halo > 0.02)
    top, bottom = rows.min(), rows.max() + 1
    rim, gap = 3, 5
    half_h = (bottom - top) / 2 + gap + rim
    cy = 186
    py = int(round(cy - (top + bottom) / 2))
    px = (w - mw) // 2
    pad = half_h * 0.35
    while True:
        pill = (px + cols.min() - pad, cy - half_h, px + cols.max() + 1 + pad, cy + half_h)
        inner = rrect(pill[0] + rim, pill[1] + rim, pill[2] - rim, pill[3] - rim, half_h - rim)
        if np.all(inner(px + cols + 0.5, py + rows + 0.5) < -gap + 0.5):
            break
        pad += 1
    assert pill[1] >= 0 and pill[3] <= h, "the pill does not fit the title"
    c.shape(rrect(*pill, half_h), (pill[0] - 2, pill[1] - 2, pill[2] + 2, pill[3] + 2),
            (0.12, 0.1, 0.2))
    c.shape(inner, pill, lambda X, Y: hsv(0.55 + (X - pill[0]) / (pill[2] - pill[0]) * 0.35, 0.35, 0.98))

    def grad(X, Y):
        return ramp([(0, hexc("3a2a8a")), (1, hexc("c02a7a"))], (X - px) / mw)
    fancy_text(c, m, px, py, grad, outline=(1, 1, 1), width=3.5, shadow=0)
    # sparkles around the name
    for sx, sy, r in ((30, 200, 9), (570, 205, 11), (560, 130, 6), (40, 130, 6)):
        star = polygon([(sx + np.cos(a) * (r if k % 2 == 0 else r * 0.35),
                         sy + np.sin(a) * (r if k % 2 == 0 else r * 0.35))
                        for k, a in enumerate(np.linspace(-np.pi / 2, 1.5 * np.pi, 9)[:-1])])
        c.shape(star, (sx - r - 3, sy - r - 3, sx + r + 3, sy + r + 3), (0.12, 0.1, 0.2), soft=2.5)
        c.shape(star, (sx - r - 3, sy - r - 3, sx + r + 3, sy + r + 3), hexc("fff3a0"))
    c.save(path)


# ------------------------------------------------------------ buttons

def make_start(path):
    w, h = 150, 50
    c = Canvas(w, h, alpha=0.0)
    bevel_box(c, 1, 1, w - 1, h - 1, 16, hexc("7ef0a0"), hexc("1a9a5a"), rim=(0.06, 0.2, 0.12), rim_w=2.5)
    c.shape(polygon([(20, 15), (20, 35), (37, 25)]), (16, 12, 40, 38), (0.06, 0.25, 0.14), soft=2.5)
    c.shape(polygon([(20, 15), (20, 35), (37, 25)]), (16, 12, 40, 38), (1, 1, 1))
    m = text_mask("START", FONT_BOLD, 24)
    mh, mw = m.shape
    x, y = 46 + (96 - mw) // 2, (h - mh) // 2
    stamp(c, dilate(m, 1.5), x + 1, y + 2, (0.05, 0.3, 0.15))
    stamp(c, m, x, y, (1, 1, 1))
    c.save(path)


def magnifier(c, cx, cy, r, col, glass):
    c.shape(segment(cx + r * 0.7, cy + r * 0.7, cx + r * 1.7, cy + r * 1.7, r * 0.28),
            (cx, cy, cx + r * 2.2, cy + r * 2.2), col)
    c.shape(circle(cx, cy, r), (cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2), col)
    c.shape(circle(cx, cy, r * 0.72), (cx - r, cy - r, cx + r, cy + r), glass)
    c.shape(circle(cx - r * 0.25, cy - r * 0.25, r * 0.22), (cx - r, cy - r, cx + r, cy + r), (1, 1, 1),
            opacity=0.8)


def make_hint(path):
    w, h = 150, 100
    c = Canvas(w, h, alpha=0.0)
    bevel_box(c, 4, 6, w - 4, h - 6, 20, hexc("ffd36a"), hexc("f08a1a"), rim=(0.3, 0.15, 0.02), rim_w=3)
    magnifier(c, 38, 42, 16, (0.3, 0.15, 0.04), hexc("bfe8ff"))
    m = text_mask("HINT", FONT_BOLD, 23)
    mh, mw = m.shape
    x, y = 64 + (76 - mw) // 2, 24
    stamp(c, dilate(m, 1.5), x + 1, y + 2, (0.45, 0.2, 0.02))
    stamp(c, m, x, y, (1, 1, 1))
    j = text_mask("ヒント", FONT_JP, 16)
    jh, jw = j.shape
    stamp(c, j, 64 + (76 - jw) // 2, 58, (0.35, 0.15, 0.02))
    c.save(path)


# ------------------------------------------------------------ side panel

PANEL_KEYS = (("F1", "えらびなおす", "choose again"), ("ESC", "おわる", "quit"),
              ("H", "ヒント", "hint"), ("F11", "ぜんがめん", "full screen"),
              ("M", "おんがく", "music"))

def make_panel(path):
    w, h = 150, 600
    c = Canvas(w, h)
    x, y = c.grid()
    wood = ramp([(0, hexc("2a3a6a")), (1, hexc("1a2248"))], y / h)
    streak = fbm(w, h, 40, 71, 4, stretch=0.15)
    c.rgb[:] = wood * (0.85 + 0.3 * streak)[..., None]
    c.rgb[:, :4] = np.array(hexc("11162e"))
    c.rgb[:, 4:6] = np.array(hexc("4a5a9a"))
    # TIME label and the dark display the countdown is drawn on
    m = text_mask("TIME", FONT_BOLD, 18)
    stamp(c, m, (w - m.shape[1]) // 2 + 2, 14, hexc("ffd36a"))
    c.shape(rrect(14, 40, 140, 122, 12), (12, 38, 142, 124), hexc("0a0c1a"))
    c.shape(rrect(17, 43, 137, 119, 10), (12, 38, 142, 124),
            lambda X, Y: ramp([(0, hexc("141a30")), (1, hexc("0c1020"))], (Y - 43) / 76))
    c.shape(rrect(14, 40, 140, 122, 12), (12, 38, 142, 124), hexc("6a7ac0"), opacity=0.0)
    m = text_mask("sec", FONT_BOLD, 13)
    stamp(c, m, 140 - m.shape[1] - 8, 126, hexc("aab4e0"))
    # An hourglass medallion: it goes with the countdown above it and, unlike
    # a grid of numbered tiles, cannot be taken for a map of the board.
    mx, my, mr = 75, 242, 52
    c.shape(circle(mx, my, mr + 4), (mx - mr - 6, my - mr - 6, mx + mr + 6, my + mr + 6), hexc("0f1428"))
    c.shape(circle(mx, my, mr), (mx - mr - 2, my - mr - 2, mx + mr + 2, my + mr + 2),
            lambda X, Y: ramp([(0, hexc("ffe08a")), (1, hexc("b07a2a"))], (Y - my + mr) / (2 * mr)))
    c.shape(circle(mx, my, mr - 5), (mx - mr, my - mr, mx + mr, my + mr),
            lambda X, Y: ramp([(0, hexc("2a3a7a")), (1, hexc("141a3a"))], (Y - my + mr) / (2 * mr)))
    for k in range(12):
        a = k / 12 * 2 * np.pi
        r0 = mr - 10 if k % 3 == 0 else mr - 8
        ax, ay = mx + np.cos(a) * r0, my + np.sin(a) * r0
        bx, by = mx + np.cos(a) * (mr - 6.5), my + np.sin(a) * (mr - 6.5)
        c.shape(segment(ax, ay, bx, by, 1.4 if k % 3 == 0 else 0.9), (mx - mr, my - mr, mx + mr, my + mr),
                hexc("ffe08a"))
    gw, gh = 22, 30
    glass = [(mx - gw, my - gh), (mx + gw, my - gh), (mx + 3, my), (mx + gw, my + gh), (mx - gw, my + gh),
             (mx - 3, my)]
    c.shape(polygon(glass), (mx - gw - 2, my - gh - 2, mx + gw + 2, my + gh + 2), hexc("c8e0ff"), opacity=0.35)
    top_sand = [(mx - gw * 0.62, my - gh * 0.38), (mx + gw * 0.62, my - gh * 0.38), (mx + 2, my - 1), (mx - 2, my - 1)]
    c.shape(polygon(top_sand), (mx - gw, my - gh, mx + gw, my + 1), hexc("ffc84a"))
    c.shape(segment(mx, my - 1, mx, my + gh - 6, 0.8), (mx - 2, my - 2, mx + 2, my + gh), hexc("ffc84a"))
    heap = [(mx - gw + 2, my + gh - 1), (mx + gw - 2, my + gh - 1), (mx + 4, my + gh - 10), (mx - 4, my + gh - 10)]
    c.shape(polygon(heap), (mx - gw, my + gh - 12, mx + gw, my + gh + 1), hexc("ffc84a"))
    for sy in (my - gh - 4, my + gh + 4):
        c.shape(rrect(mx - gw - 6, sy - 3, mx + gw + 6, sy + 3, 2), (mx - gw - 8, sy - 5, mx + gw + 8, sy + 5),
                lambda X, Y: ramp([(0, hexc("d89a5a")), (1, hexc("7a4a22"))], (X - mx + gw + 6) / (2 * gw + 12)))
    for sx in (-1, 1):
        c.shape(segment(mx + sx * (gw + 3), my - gh - 2, mx + sx * (gw + 3), my + gh + 2, 1.6),
                (mx - gw - 6, my - gh - 4, mx + gw + 6, my + gh + 4), hexc("a06a3a"))
    c.shape(rrect(mx - 10, my - gh + 2, mx - 7, my - 8, 1.5), (mx - 12, my - gh, mx - 5, my - 6), (1, 1, 1),
            opacity=0.45)
    # twinkles around the medallion
    for tx, ty, tr in ((22, 186, 5), (128, 196, 4), (126, 292, 6), (24, 296, 3.5)):
        star = union(segment(tx - tr, ty, tx + tr, ty, 0.8), segment(tx, ty - tr, tx, ty + tr, 0.8))
        c.shape(star, (tx - tr - 2, ty - tr - 2, tx + tr + 2, ty + tr + 2), hexc("ffe9a0"))
    # Key reminders in Japanese and English, one key a row. M's row is last:
    # while the music is muted the game writes its sign just below it.
    for k, (key, label, english) in enumerate(PANEL_KEYS):
        ky = 318 + k * 32
        c.shape(rrect(14, ky, 52, ky + 22, 5), (12, ky - 2, 54, ky + 24), hexc("d8dcf0"))
        t = text_mask(key, FONT_BOLD, 11)
        stamp(c, t, 33 - t.shape[1] // 2, ky + 11 - t.shape[0] // 2, hexc("1a2248"))
        j = fitted_text(label, FONT_JP, 13, 88)
        stamp(c, j, 56, ky - 3, hexc("e0e4f8"))
        e = fitted_text(english, FONT_BOLD, 11, 88)
        stamp(c, e, 56, ky + 12, hexc("aab4e0"))
    c.save(path, opaque=True)


# ------------------------------------------------------------ frames

def make_frame(path, w, h, left, top, right, bottom):
    """A gilded frame whose opening is exactly the picture rectangle."""
    c = Canvas(w, h, alpha=0.0)
    x, y = c.grid()
    ox0, oy0, ox1, oy1 = left, top, w - right, h - bottom
    # distance inward from the outer edge, 0 at the rim, 1 at the opening
    d_out = np.minimum.reduce([x, y, w - x, h - y])
    d_in = np.maximum.reduce([ox0 - x, oy0 - y, x - ox1, y - oy1])
    t = np.clip(d_out / (d_out + np.maximum(d_in, 0) + 1e-6), 0, 1)
    profile = 0.6 + 0.4 * np.sin(t * np.pi * 2.2 + 0.3)
    grain_ = fbm(w, h, 3, 81, 2)
    gold = ramp([(0, hexc("6a4a1a")), (0.5, hexc("c8962e")), (0.8, hexc("f0d070")), (1, hexc("fff0b0"))],
                profile * (0.85 + 0.25 * grain_))
    # light from the top left: top and left faces brighter
    face = np.where((y - oy0) * (ox1 - ox0) < (x - ox0) * (oy1 - oy0), 1, 0)
    lightness = np.where(face == 1, 1.06, 0.9)
    gold = gold * lightness[..., None]
    frame = (d_in > 0) * 1.0
    c.paint(frame, gold)
    # dark inner lip around the opening and a thin outer rim
    lip = (d_in > 0) & (d_in < 3)
    c.paint(lip * 1.0, hexc("3a2a10"))
    rim = d_out < 1.5
    c.paint(rim * 1.0, hexc("4a3210"))
    # a bead pattern along the middle of the moulding
    mid = np.abs(t - 0.45) < 0.08
    beads = 0.5 + 0.5 * np.sin((x + y) * 0.9)
    c.paint(mid * beads * 0.5, hexc("fff4c0"))
    # corner rosettes
    for cx, cy in ((left / 2, top / 2), (w - right / 2, top / 2), (left / 2, h - bottom / 2),
                   (w - right / 2, h - bottom / 2)):
        r = min(left, top, right, bottom) * 0.36
        c.shape(circle(cx, cy, r), (cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2), hexc("7a5218"))
        c.shape(circle(cx - 0.8, cy - 0.8, r * 0.65), (cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2),
                hexc("ffe89a"))
    c.a[oy0:oy1, ox0:ox1] = 0
    c.save(path)


# ------------------------------------------------------------ results

def confetti(c, seed, n, box, avoid):
    """n pieces in box, less those that would land in one of the avoid boxes."""
    rng = np.random.RandomState(seed)
    x0, y0, x1, y1 = box
    for _ in range(n):
        cx, cy = x0 + rng.random_sample() * (x1 - x0), y0 + rng.random_sample() * (y1 - y0)
        if any(a[0] < cx < a[2] and a[1] < cy < a[3] for a in avoid):
            continue
        a = rng.random_sample() * np.pi
        L, W = 5 + rng.random_sample() * 6, 2 + rng.random_sample() * 2
        col = hsv(rng.random_sample(), 0.7, 1.0)
        pts = [(cx + np.cos(a) * L - np.sin(a) * W, cy + np.sin(a) * L + np.cos(a) * W),
               (cx + np.cos(a) * L + np.sin(a) * W, cy + np.sin(a) * L - np.cos(a) * W),
               (cx - np.cos(a) * L + np.sin(a) * W, cy - np.sin(a) * L - np.cos(a) * W),
               (cx - np.cos(a) * L - np.sin(a) * W, cy - np.sin(a) * L + np.cos(a) * W)]
        c.shape(polygon(pts), (cx - 14, cy - 14, cx + 14, cy + 14), (0.1, 0.08, 0.15), soft=2.2)
        c.shape(polygon(pts), (cx - 14, cy - 14, cx + 14, cy + 14), tuple(col))


# The English twin of the game's Japanese "press Enter" line, on a small
# plate under the banner; confetti keeps clear of it.
ENTER_CENTRE = (300, 268)
ENTER_AVOID = (170, 244, 430, 296)


def press_enter(c, top, bottom, rim, ink):
    m = text_mask("Press Enter", FONT_BOLD, 17)
    mh, mw = m.shape
    cx, cy = ENTER_CENTRE
    hw, hh = mw / 2 + 14, 14
    box = (cx - hw, cy - hh, cx + hw, cy + hh)
    c.shape(rrect(box[0] + 2, box[1] + 3, box[2] + 2, box[3] + 3, hh), (box[0], box[1], box[2] + 6, box[3] + 7),
            (0.05, 0.03, 0.08), soft=3, opacity=0.45)
    c.shape(rrect(*box, hh), (box[0] - 2, box[1] - 2, box[2] + 2, box[3] + 2), rim)
    c.shape(rrect(box[0] + 2, box[1] + 2, box[2] - 2, box[3] - 2, hh - 2), box,
            lambda X, Y: ramp([(0, top), (1, bottom)], (Y - box[1]) / (2 * hh)))
    stamp(c, m, int(cx - mw / 2), int(cy - mh / 2), ink)


def star_points(cx, cy, r, inner=0.45, n=5, rot=-np.pi / 2):
    return [(cx + np.cos(rot + k * np.pi / n) * (r if k % 2 == 0 else r * inner),
             cy + np.sin(rot + k * np.pi / n) * (r if k % 2 == 0 else r * inner)) for k in range(2 * n)]


def make_clear(path):
    w, h = 600, 300
    c = Canvas(w, h, alpha=0.0)
    # a sunburst disc behind the words
    x, y = c.grid()
    ang = np.arctan2(y - 150, x - 300)
    rr = np.hypot((x - 300) / 1.9, y - 150)
    burst = (np.sin(ang * 12) > 0) * 0.35 + 0.45
    disc = np.clip(140 - rr, 0, 1)
    c.paint(disc * 0.85, mix(hexc("fff2b0"), hexc("ffb040"), np.clip(rr / 140, 0, 1)) * burst[..., None] * 1.6)
    c.shape(lambda X, Y: np.abs(np.hypot((X - 300) / 1.9, Y - 150) - 140) - 2, (0, 0, w, h), hexc("c07a10"),
            soft=1.5)
    confetti(c, 91, 70, (10, 10, 590, 290), [(80, 70, 520, 230), ENTER_AVOID])
    m = fitted_text("GAME CLEAR!", FONT_BOLD, 76, 520, stroke=6)
    mh, mw = m.shape
    tx, ty = (w - mw) // 2, 150 - mh // 2 - 10
    fancy_text(c, m, tx, ty, lambda X, Y: ramp([(0, hexc("fff8c0")), (0.5, hexc("ffd23f")), (1, hexc("e88a10"))],
                                               (Y - ty) / mh),
               outline=hexc("5a2a00"), width=5, shadow=5, inner=(1, 1, 1))
    sub = text_mask("WELL DONE", FONT_BOLD, 24, stroke=3)
    fancy_text(c, sub, (w - sub.shape[1]) // 2, ty + mh + 2, (1, 1, 1), outline=hexc("5a2a00"), width=3,
               shadow=2)
    for sx, sy, r in ((70, 70, 26), (530, 70, 26), (95, 235, 18), (505, 235, 18)):
        pts = star_points(sx, sy, r)
        c.shape(polygon(pts), (sx - r - 6, sy - r - 6, sx + r + 6, sy + r + 6), hexc("5a2a00"), soft=3)
        c.shape(polygon(pts), (sx - r - 6, sy - r - 6, sx + r + 6, sy + r + 6), hexc("ffe14a"))
    press_enter(c, hexc("5a2a00"), hexc("3a1a00"), hexc("ffe14a"), (1, 1, 1))
    c.save(path)


def make_over(path):
    w, h = 600, 300
    c = Canvas(w, h, alpha=0.0)
    # a dark plate so the red words read on any background
    c.shape(rrect(30, 55, 570, 245, 40), (20, 45, 580, 255), (0.05, 0.03, 0.08), soft=8, opacity=0.55)
    c.shape(rrect(40, 65, 560, 235, 34), (30, 55, 570, 245),
            lambda X, Y: ramp([(0, hexc("3a1030")), (1, hexc("140818"))], (Y - 65) / 170))
    c.shape(lambda X, Y: np.abs(rrect(40, 65, 560, 235, 34)(X, Y) + 4) - 1.5, (30, 55, 570, 245), hexc("a04060"))
    # an hourglass that has run out, on the left
    hx, hy = 98, 150
    glass = [(hx - 24, hy - 42), (hx + 24, hy - 42), (hx + 4, hy), (hx + 24, hy + 42), (hx - 24, hy + 42),
             (hx - 4, hy)]
    c.shape(polygon(glass), (hx - 30, hy - 48, hx + 30, hy + 48), hexc("d8e8ff"), opacity=0.45)
    sand = [(hx - 20, hy + 40), (hx + 20, hy + 40), (hx + 8, hy + 18), (hx - 8, hy + 18)]
    c.shape(polygon(sand), bbox_pts(sand), hexc("e8b860"))
    for yy in (hy - 46, hy + 42):
        c.shape(rrect(hx - 30, yy, hx + 30, yy + 6, 3), (hx - 32, yy - 2, hx + 32, yy + 8), hexc("a06a30"))
    m = fitted_text("GAME OVER", FONT_BOLD, 70, 400, stroke=6)
    mh, mw = m.shape
    tx, ty = 140 + (415 - mw) // 2, 150 - mh // 2 - 14
    fancy_text(c, m, tx, ty, lambda X, Y: ramp([(0, hexc("ff8a8a")), (0.55, hexc("e8283c")), (1, hexc("8a0a20"))],
                                               (Y - ty) / mh),
               outline=hexc("fff0f0"), width=3, shadow=4)
    sub = text_mask("TIME UP", FONT_BOLD, 24, stroke=2)
    stamp(c, sub, tx + (mw - sub.shape[1]) // 2, ty + mh + 4, hexc("ffc0c8"))
    press_enter(c, hexc("3a1030"), hexc("140818"), hexc("a04060"), hexc("ffc0c8"))
    c.save(path)


def bbox_pts(pts, pad=2):
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)


# ------------------------------------------------------------ icon

def make_icon(path):
    s = 256
    c = Canvas(s, s, alpha=0.0)
    c.shape(rrect(8, 12, 252, 254, 44), (0, 0, s, s), (0.05, 0.05, 0.12), soft=6, opacity=0.4)
    c.shape(rrect(6, 6, 250, 250, 44), (0, 0, s, s), hexc("1a2248"))
    cell, g0 = 56, 16
    for i in range(16):
        if i == 15:
            continue
        col, row = i % 4, i // 4
        x0, y0 = g0 + col * cell, g0 + row * cell
        # one picture across the tiles: a sunset over hills
        def paint(X, Y):
            sky = ramp([(0, hexc("3a4ab0")), (0.55, hexc("f08a78")), (1, hexc("ffd27a"))], (Y - g0) / 150)
            hill = Y > 170 + 18 * np.sin(X / 30)
            sun = np.hypot(X - 160, Y - 120) < 34
            out = np.where(sun[..., None], np.array(hexc("fff1c4")), sky)
            return np.where(hill[..., None], np.array(hexc("3a8a5a")) * (1 - (Y - 170) / 300)[..., None], out)
        c.shape(rrect(x0 + 2, y0 + 2, x0 + cell - 2, y0 + cell - 2, 7), (x0, y0, x0 + cell, y0 + cell), paint)
        c.shape(lambda X, Y, x0=x0, y0=y0: np.abs(rrect(x0 + 2, y0 + 2, x0 + cell - 2, y0 + cell - 2, 7)(X, Y) + 1) - 1,
                (x0, y0, x0 + cell, y0 + cell), (1, 1, 1), opacity=0.5)
    c.save(path)


UI = {
    "title.png": make_title,
    "start.png": make_start,
    "hint.png": make_hint,
    "select2.png": make_panel,
    "frame01.png": lambda p: make_frame(p, 200, 270, 25, 30, 25, 30),
    "frame02.png": lambda p: make_frame(p, 270, 190, 30, 22, 30, 18),
    "gameover1.png": make_over,
    "gameclear1.png": make_clear,
}
