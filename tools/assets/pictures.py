"""The six puzzle pictures. Each is built so that every 4 x 4 tile carries
its own landmark or its own stretch of gradient, so a player can place tiles
by eye; only the bottom-right tile, which the game never shows, may be calm."""

import numpy as np

from gfx import (Canvas, blur, circle, dilate, ellipse, fbm, grain, hexc, hsv, mix,
                 noise1d, polygon, ramp, rrect, segment, smoothstep, subtract, union,
                 bbox)

# The puzzle pictures are most of what the game loads before its first frame.
# Stored without deflate and without alpha they take 0.65 MB each instead of
# 0.4 MB, and decode about three times faster: inflating is what costs.
PictureLevel = 0


def finish(c, seed, amount=0.018):
    """Film grain and a soft vignette: no two patches of a gradient match."""
    x, y = c.grid()
    dx = (x / c.w - 0.5) * 2
    dy = (y / c.h - 0.5) * 2
    vig = 1 - 0.16 * smoothstep(0.5, 1.5, np.hypot(dx, dy))
    c.rgb = c.rgb * vig[..., None] + grain(c.w, c.h, seed, amount)[..., None]
    c.rgb = np.clip(c.rgb, 0, 1)


# ------------------------------------------------------------ 1: balloons

def balloon(c, cx, cy, r, colors, seed, shade_dir=1.0):
    """A hot-air balloon: striped envelope with round shading, basket below."""
    rng = np.random.RandomState(seed)
    top = circle(cx, cy, r)
    neck = polygon([(cx - r * 0.93, cy + r * 0.35), (cx + r * 0.93, cy + r * 0.35),
                    (cx + r * 0.28, cy + r * 1.32), (cx - r * 0.28, cy + r * 1.32)])
    env = union(top, neck)
    gores = len(colors)

    def paint(x, y):
        u = np.clip((x - cx) / (r * (1.0 - 0.65 * np.clip((y - cy) / (1.4 * r), 0, 1))), -0.999, 0.999)
        ang = np.arcsin(u)  # gores bend like meridians on a sphere
        idx = np.floor((ang / np.pi + 0.5) * gores * 2).astype(int) % gores
        base = np.array(colors)[idx]
        # light from the upper left
        lx = (x - cx) / r * shade_dir
        ly = (y - cy) / r
        lit = np.clip(1.05 - 0.35 * (lx + 0.35) ** 2 - 0.25 * (ly + 0.3) ** 2, 0.45, 1.1)
        col = base * lit[..., None]
        # a horizontal sash band in the first colour's complement
        sash = (np.abs((y - cy) / r - 0.25) < 0.07)
        col = np.where(sash[..., None], np.array(colors[0])[::-1] * lit[..., None], col)
        return col

    c.shape(env, (cx - r - 2, cy - r - 2, cx + r + 2, cy + r * 1.4), paint)
    # ropes and basket
    by = cy + r * 1.62
    bw = r * 0.22
    for sx in (-1, 1):
        c.shape(segment(cx + sx * r * 0.27, cy + r * 1.3, cx + sx * bw * 0.8, by, max(0.5, r * 0.012)),
                (cx - r, cy + r, cx + r, by + 2), hexc("3a2a1e"))
    c.shape(rrect(cx - bw, by, cx + bw, by + r * 0.22, r * 0.03),
            (cx - bw - 2, by - 2, cx + bw + 2, by + r * 0.25 + 2), hexc("8a5a2b"))
    c.shape(rrect(cx - bw, by, cx + bw, by + r * 0.05, 0),
            (cx - bw - 2, by - 2, cx + bw + 2, by + r * 0.08 + 2), hexc("5a3a1b"))
    del rng


def picture_balloons(path):
    w, h = 400, 560
    c = Canvas(w, h)
    x, y = c.grid()
    t = y / 430
    sky = ramp([(0.0, hexc("1b2a6b")), (0.3, hexc("4b3f9a")), (0.55, hexc("b0609e")),
                (0.78, hexc("f08a78")), (0.95, hexc("ffc27a")), (1.2, hexc("ffe0a0"))], t)
    # horizontal tint so the left and right of a band differ
    sky = sky * (1 + 0.10 * (x / w - 0.5))[..., None]
    c.rgb[:] = sky
    # sun glow low on the right
    sun_x, sun_y = 285, 408
    d = np.hypot(x - sun_x, y - sun_y)
    c.rgb += (np.exp(-d / 90) * 0.45)[..., None] * np.array(hexc("ffd08a"))
    c.shape(circle(sun_x, sun_y, 30), (240, 370, 330, 450), hexc("fff1c4"))
    # streaky clouds lit from below
    n = fbm(w, h, 90, 11, octaves=5, stretch=3.0)
    cl = smoothstep(0.52, 0.72, n) * (0.35 + 0.65 * smoothstep(40, 380, y)) * (y < 420)
    cloud_col = ramp([(0, hexc("7e6fc0")), (0.5, hexc("f3a7b8")), (1, hexc("ffd9a8"))], y / 420)
    c.paint(cl * 0.75, cloud_col)
    # stars fading into the dusk near the top
    rng = np.random.RandomState(5)
    for _ in range(60):
        sx, sy = rng.random_sample() * w, rng.random_sample() * 150
        br = rng.random_sample() * 0.8 * (1 - sy / 160)
        c.shape(circle(sx, sy, 0.8 + rng.random_sample()), (sx - 3, sy - 3, sx + 3, sy + 3),
                (1, 1, 0.95), opacity=br)

    # far balloons first, so near ones overlap them
    P = [hexc(s) for s in ("e63946", "f1c453", "2a9d8f", "f4a261", "457b9d",
                           "ffffff", "9b5de5", "00bbf9", "f15bb5", "fee440", "06d6a0")]
    specs = [
        (330, 210, 16, [P[6], P[9]], 1),
        (58, 318, 19, [P[10], P[5]], 2),
        (168, 34, 15, [P[9], P[4]], 9),
        (235, 120, 24, [P[7], P[5], P[8]], 3),
        (160, 330, 20, [P[3], P[4]], 4),
        (350, 60, 30, [P[2], P[9], P[0]], 5),
        (75, 95, 50, [P[0], P[1], P[0], P[5]], 6),
        (285, 275, 58, [P[8], P[9], P[7], P[5]], 7),
        (120, 215, 36, [P[1], P[2], P[1], P[4]], 8),
    ]
    for cx, cy, r, cols, s in specs:
        balloon(c, cx, cy, r, cols, s)

    # a skein of birds heading home low over the hills
    for k, (bx, by) in enumerate(((20, 372), (34, 380), (48, 388), (34, 364), (50, 358), (66, 352), (82, 347))):
        s = 5 + (k % 3)
        for sgn in (-1, 1):
            c.shape(segment(bx, by, bx + sgn * s, by - s * 0.55, 1.0), (bx - s - 2, by - s - 2, bx + s + 2, by + 2),
                    hexc("3a2a50"))
    # rolling hills, three layers, with a tree line on the nearest
    xs = np.arange(w)
    layers = [
        (440, 28, 60, hexc("7a5c9e"), 21),
        (470, 34, 50, hexc("4e3d7a"), 22),
        (505, 30, 40, hexc("2e2350"), 23),
    ]
    for base, amp, cell, col, s in layers:
        ridge = base + amp * noise1d(w, cell, s, octaves=3)
        mask = np.clip(y - ridge[None, :] + 0.5, 0, 1)
        depth = np.clip((y - ridge[None, :]) / 80, 0, 1)
        shade = mix(col, np.array(col) * 0.75, depth)
        c.paint(mask, shade)
    # trees on the nearest ridge
    ridge = 505 + 30 * noise1d(w, 40, 23, octaves=3)
    rng = np.random.RandomState(31)
    tx = 6.0
    while tx < w:
        ty = ridge[int(min(tx, w - 1))]
        th = 14 + rng.random_sample() * 22
        tw = th * 0.32
        col = mix(hexc("1c1636"), hexc("2c4a3a"), rng.random_sample() * 0.6)
        c.shape(polygon([(tx, ty - th), (tx + tw, ty + 2), (tx - tw, ty + 2)]),
                (tx - tw - 2, ty - th - 2, tx + tw + 2, ty + 4), tuple(col))
        tx += 9 + rng.random_sample() * 26
    # a lake in the valley reflecting the sunset
    def lake_col(x, y):
        base = ramp([(0, hexc("ffc68a")), (0.5, hexc("d0809a")), (1, hexc("5a3f80"))], (y - 522) / 40)
        ripple = fbm(x.shape[1], x.shape[0], 12, 41, octaves=2, stretch=5.0)
        glint = np.exp(-((x - 300) / (18 + (y - 520) * 0.8)) ** 2) * smoothstep(0.45, 0.7, ripple)
        return base * (0.9 + 0.2 * ripple)[..., None] + glint[..., None] * 0.5
    c.shape(ellipse(300, 548, 150, 26), (150, 520, 400, 560), lake_col)
    finish(c, 101)
    c.save(path, opaque=True, level=PictureLevel)


# ------------------------------------------------------------ 2: night city

def firework(c, cx, cy, r, col, seed, rays=28):
    rng = np.random.RandomState(seed)
    x0, y0, x1, y1 = cx - r - 6, cy - r - 6, cx + r + 6, cy + r + 6
    for k in range(rays):
        a = (k + rng.random_sample() * 0.4) / rays * 2 * np.pi
        rr = r * (0.75 + 0.25 * rng.random_sample())
        ex, ey = cx + np.cos(a) * rr, cy + np.sin(a) * rr + rr * 0.08
        c.shape(segment(cx + np.cos(a) * r * 0.25, cy + np.sin(a) * r * 0.25, ex, ey, 0.7),
                (x0, y0, x1, y1), col, opacity=0.55)
        c.shape(circle(ex, ey, 1.6), (ex - 4, ey - 4, ex + 4, ey + 4), mix(col, (1, 1, 1), 0.5))
    box = c.clip((x0, y0, x1, y1))
    X, Y = np.mgrid[box[1]:box[3], box[0]:box[2]].astype(np.float64)
    glow = np.exp(-np.hypot(X - cx, Y - cy) / (r * 0.45)) * 0.35
    c.rgb[box[1]:box[3], box[0]:box[2]] += glow[..., None] * np.array(col)


def smear_down(a, n):
    """Each row becomes the mean of itself and the n rows above: bright
    reflections trail into streaks the way lights do on rippled water."""
    c = np.cumsum(np.pad(a, [(n, 0)] + [(0, 0)] * (a.ndim - 1)), axis=0)
    return (c[n:] - np.concatenate([np.zeros_like(c[:1]), c[:-n - 1]])) / (n + 1)


def ferris_wheel(c, cx, cy, r, ground):
    """Spokes, a rim of coloured cabins and an A-frame stand down to the
    ground line."""
    for sx in (-1, 1):
        c.shape(segment(cx, cy, cx + sx * r * 0.55, ground, 2.2), (cx - r, cy - 4, cx + r, ground + 2),
                hexc("3a3866"))
    ring = lambda X, Y: np.abs(np.hypot(X - cx, Y - cy) - r) - 1.6  # noqa: E731
    c.shape(ring, (cx - r - 4, cy - r - 4, cx + r + 4, cy + r + 4), hexc("e8d8ff"))
    inner = lambda X, Y: np.abs(np.hypot(X - cx, Y - cy) - r * 0.62) - 1.0  # noqa: E731
    c.shape(inner, (cx - r, cy - r, cx + r, cy + r), hexc("a090e0"))
    cols = [hexc(s) for s in ("ff5f7a", "ffd35a", "6ae0ff", "9dff7a", "ff9f4a", "d08aff")]
    for k in range(16):
        a = k / 16 * 2 * np.pi + 0.1
        ex, ey = cx + np.cos(a) * r, cy + np.sin(a) * r
        c.shape(segment(cx, cy, ex, ey, 0.8), bbox([(cx, cy), (ex, ey)], 3), hexc("b0a0f0"), opacity=0.8)
        col = cols[k % len(cols)]
        c.shape(circle(ex, ey + 5, 8), (ex - 12, ey - 6, ex + 12, ey + 16), col, soft=6, opacity=0.35)
        c.shape(rrect(ex - 4, ey + 1, ex + 4, ey + 9, 2), (ex - 6, ey - 1, ex + 6, ey + 11), col)
    c.shape(circle(cx, cy, 5), (cx - 7, cy - 7, cx + 7, cy + 7), hexc("fff0c0"))


def deco_tower(c, x, top, ground):
    """A stepped skyscraper with a glowing crown and a spire."""
    body = hexc("22204a")
    steps = [(x - 22, top + 46, x + 22), (x - 16, top + 24, x + 16), (x - 10, top + 8, x + 10)]
    for x0, y0, x1 in steps:
        c.shape(rrect(x0, y0, x1, ground + 1, 0), (x0 - 1, y0 - 1, x1 + 1, ground + 2),
                lambda X, Y, x0=x0, x1=x1: body * (0.8 + 0.5 * (X - x0) / (x1 - x0))[..., None])
        c.shape(rrect(x0, y0, x1, y0 + 3, 0), (x0 - 1, y0 - 1, x1 + 1, y0 + 4), hexc("7cf0ff"))
    c.shape(segment(x, top + 8, x, top - 30, 1.4), (x - 3, top - 33, x + 3, top + 10), hexc("9ad8ff"))
    c.shape(circle(x, top - 30, 2.4), (x - 5, top - 33, x + 5, top - 27), hexc("ff4040"))
    rng = np.random.RandomState(91)
    for yy in range(int(top + 52), ground - 6, 7):
        for xx in range(x - 18, x + 18, 6):
            if rng.random_sample() < 0.6:
                c.shape(rrect(xx, yy, xx + 3, yy + 4, 0.5), (xx - 1, yy - 1, xx + 4, yy + 5), hexc("9af0ff"),
                        opacity=0.5 + 0.5 * rng.random_sample())


def neon_sign(c, x, y, w, h, col, seed):
    """A glowing sign board with a few bright strokes on it."""
    rng = np.random.RandomState(seed)
    c.shape(rrect(x - 3, y - 3, x + w + 3, y + h + 3, 4), (x - 14, y - 14, x + w + 14, y + h + 14), col,
            soft=10, opacity=0.45)
    c.shape(rrect(x, y, x + w, y + h, 2), (x - 2, y - 2, x + w + 2, y + h + 2), hexc("1a1030"))
    c.shape(lambda X, Y: np.abs(rrect(x + 1.5, y + 1.5, x + w - 1.5, y + h - 1.5, 2)(X, Y)) - 0.8,
            (x - 2, y - 2, x + w + 2, y + h + 2), col)
    horiz = w >= h
    n = int((w if horiz else h) / 7)
    for k in range(n):
        if horiz:
            a = (x + 4 + k * 7, y + 4 + rng.random_sample() * 2)
            b = (a[0] + 3, y + h - 4 - rng.random_sample() * 2)
        else:
            a = (x + 4 + rng.random_sample() * 2, y + 4 + k * 7)
            b = (x + w - 4 - rng.random_sample() * 2, a[1] + 3)
        c.shape(segment(a[0], a[1], b[0], b[1], 1.1), bbox([a, b], 3), mix(col, (1, 1, 1), 0.5))


def ferry(c, x, y):
    """A white harbour ferry with two decks of lit windows."""
    hull = [(x, y + 16), (x + 118, y + 16), (x + 108, y + 32), (x + 8, y + 32)]
    c.shape(polygon(hull), bbox(hull), hexc("d8d4e8"))
    c.shape(rrect(x + 4, y + 22, x + 112, y + 26, 1), (x + 2, y + 20, x + 114, y + 28), hexc("c03a4a"))
    c.shape(rrect(x + 16, y, x + 100, y + 17, 3), (x + 14, y - 2, x + 102, y + 19), hexc("b8b4d0"))
    c.shape(rrect(x + 40, y - 12, x + 84, y + 1, 3), (x + 38, y - 14, x + 86, y + 3), hexc("a8a4c4"))
    c.shape(rrect(x + 66, y - 24, x + 76, y - 11, 1), (x + 64, y - 26, x + 78, y - 9), hexc("e8a040"))
    for k in range(9):
        wx = x + 20 + k * 9
        c.shape(rrect(wx, y + 5, wx + 6, y + 11, 1), (wx - 1, y + 4, wx + 7, y + 12), hexc("ffe28a"))
    for k in range(4):
        wx = x + 44 + k * 10
        c.shape(rrect(wx, y - 8, wx + 6, y - 3, 1), (wx - 1, y - 9, wx + 7, y - 2), hexc("ffe28a"))
    c.shape(ellipse(x + 60, y + 40, 64, 5), (x - 8, y + 33, x + 128, y + 47), hexc("ffe28a"), soft=5,
            opacity=0.3)


def picture_city(path):
    w, h = 560, 400
    horizon = 268
    c = Canvas(w, h)
    x, y = c.grid()
    sky = ramp([(0, hexc("070b26")), (0.45, hexc("1a1850")), (0.8, hexc("4a2a70")),
                (1.0, hexc("b0507a"))], y / horizon)
    sky = sky * (1 + 0.18 * (x / w - 0.3))[..., None]
    c.rgb[:] = sky
    n = fbm(w, h, 70, 7, octaves=5, stretch=2.5)
    c.paint(smoothstep(0.55, 0.8, n) * 0.5 * (y < horizon), hexc("5a4a8a"))
    rng = np.random.RandomState(17)
    for _ in range(140):
        sx, sy = rng.random_sample() * w, rng.random_sample() * 200
        c.shape(circle(sx, sy, 0.6 + rng.random_sample() * 0.9), (sx - 3, sy - 3, sx + 3, sy + 3),
                (1, 1, 0.9), opacity=0.3 + 0.7 * rng.random_sample())
    # moon with a soft halo
    mx, my = 70, 58
    d = np.hypot(x - mx, y - my)
    c.rgb += (np.exp(-d / 45) * 0.35)[..., None] * np.array(hexc("c8d4ff"))
    c.shape(subtract(circle(mx, my, 24), circle(mx + 12, my - 6, 21)), (40, 30, 100, 90),
            lambda X, Y: mix(hexc("fff8dc"), hexc("d8d0b0"), fbm(X.shape[1], X.shape[0], 8, 3, 3)))
    firework(c, 205, 70, 46, hexc("ff5fa2"), 1)
    firework(c, 470, 55, 38, hexc("7cf0ff"), 2)
    firework(c, 372, 48, 34, hexc("ffd85a"), 3, rays=24)
    firework(c, 540, 150, 18, hexc("9dff7a"), 4, rays=16)
    firework(c, 178, 150, 24, hexc("ffa04a"), 5, rays=18)

    # buildings: two layers, far and dim, near and lit
    def skyline(layer_seed, base_col, win_cols, hmin, hmax, wmin, wmax, light):
        rng = np.random.RandomState(layer_seed)
        bx = -10.0
        while bx < w:
            bw = wmin + rng.random_sample() * (wmax - wmin)
            bh = hmin + rng.random_sample() * (hmax - hmin)
            top = horizon - bh
            col = mix(base_col, (0.3, 0.3, 0.5), rng.random_sample() * 0.25)
            c.shape(rrect(bx, top, bx + bw, horizon + 1, 0), (bx - 1, top - 1, bx + bw + 1, horizon + 2),
                    lambda X, Y: col * (0.85 + 0.3 * (X - bx) / bw)[..., None] ** 0.3)
            kind = rng.randint(3)
            if kind == 0:
                ax = bx + bw / 2
                c.shape(segment(ax, top, ax, top - bh * 0.3, 1.2), (ax - 3, top - bh * 0.3 - 3, ax + 3, top), col)
                c.shape(circle(ax, top - bh * 0.3, 2.2), (ax - 5, top - bh * 0.3 - 5, ax + 5, top - bh * 0.3 + 5),
                        hexc("ff3030"))
            elif kind == 1:
                c.shape(polygon([(bx, top), (bx + bw, top), (bx + bw / 2, top - bw * 0.5)]),
                        (bx - 1, top - bw * 0.5 - 1, bx + bw + 1, top + 1), col)
            wc = win_cols[rng.randint(len(win_cols))]
            gx, gy = 5 + rng.randint(3), 7 + rng.randint(4)
            yy = top + 6
            while yy < horizon - 8:
                xx = bx + 4
                while xx < bx + bw - 6:
                    if rng.random_sample() < light:
                        c.shape(rrect(xx, yy, xx + gx - 2, yy + gy - 3, 0.5),
                                (xx - 1, yy - 1, xx + gx, yy + gy), wc,
                                opacity=0.55 + 0.45 * rng.random_sample())
                    xx += gx + 1
                yy += gy + 1
            bx += bw + rng.random_sample() * 6

    skyline(41, hexc("2a2850"), [hexc("8080c0"), hexc("a090d0")], 60, 150, 24, 46, 0.25)
    skyline(42, hexc("141428"), [hexc("ffd27a"), hexc("ffe9b0"), hexc("7fe0ff"), hexc("ff9f6a")],
            30, 120, 30, 60, 0.5)
    # a tall tower as a landmark
    tx = 300
    c.shape(polygon([(tx - 16, horizon), (tx + 16, horizon), (tx + 6, 90), (tx - 6, 90)]),
            (tx - 18, 85, tx + 18, horizon + 1), hexc("1c1a38"))
    c.shape(ellipse(tx, 120, 20, 8), (tx - 22, 110, tx + 22, 130), hexc("2a2850"))
    c.shape(rrect(tx - 18, 118, tx + 18, 121, 1), (tx - 20, 115, tx + 20, 124), hexc("ffd27a"))
    c.shape(segment(tx, 90, tx, 40, 1.5), (tx - 4, 36, tx + 4, 92), hexc("2a2850"))
    c.shape(circle(tx, 40, 2.5), (tx - 6, 34, tx + 6, 46), hexc("ff4040"))

    # landmarks that set the districts apart: a Ferris wheel on the left, a
    # stepped tower with a lit crown, neon signs along the front
    ferris_wheel(c, 78, 168, 60, horizon)
    deco_tower(c, 232, 104, horizon)
    for nx, ny, nw, nh, ncol, seed in ((150, 214, 34, 16, hexc("ff4fa0"), 1), (372, 196, 28, 40, hexc("5affc8"), 2),
                                      (470, 226, 44, 14, hexc("ffb03a"), 3)):
        neon_sign(c, nx, ny, nw, nh, ncol, seed)

    # water: the scene mirrored with ripples, lights drawn out into streaks
    rows = h - horizon
    src = c.rgb[horizon - 1::-1][:rows].copy()
    ripple = (fbm(w, rows, 10, 9, octaves=3, stretch=6.0) - 0.5) * 14
    X = np.clip((np.arange(w)[None, :] + ripple * (0.3 + np.arange(rows)[:, None] / rows)).astype(int), 0, w - 1)
    refl = src[np.arange(rows)[:, None], X]
    streak = smear_down(np.maximum(refl - 0.45, 0), 24)
    fade = (0.8 - 0.2 * np.arange(rows) / rows)[:, None, None]
    water = refl * fade + np.array(hexc("0a1030")) * (1 - fade) + streak * 0.8
    c.rgb[horizon:] = water
    # promenade lights along the shore
    for k in range(22):
        lx = 8 + k * 26
        c.shape(circle(lx, horizon + 3, 1.8), (lx - 4, horizon, lx + 4, horizon + 7), hexc("ffe6a0"))
        c.shape(rrect(lx - 1, horizon + 6, lx + 1, horizon + 40 + (k * 7) % 30, 1),
                (lx - 3, horizon + 4, lx + 3, horizon + 75), hexc("ffd27a"), opacity=0.25)
    # a small boat with a lantern
    c.shape(polygon([(170, 340), (250, 340), (238, 354), (180, 354)]), (165, 335, 255, 358), hexc("3a2a3a"))
    c.shape(segment(210, 340, 210, 306, 1.2), (206, 302, 214, 342), hexc("3a2a3a"))
    c.shape(polygon([(211, 308), (240, 336), (211, 336)]), (208, 304, 244, 340), hexc("e8e0d0"))
    c.shape(circle(185, 336, 2.5), (180, 330, 190, 342), hexc("ffd27a"))
    c.shape(circle(185, 336, 9), (174, 325, 196, 347), hexc("ffd27a"), soft=8, opacity=0.35)
    ferry(c, 292, 318)
    finish(c, 102)
    c.save(path, opaque=True, level=PictureLevel)


# ------------------------------------------------------------ 3: coral reef

def fish(c, cx, cy, L, body, stripe, seed, facing=1, stripes=2, fin=None):
    """A side-on fish: oval body, forked tail, fins, stripes and an eye."""
    f = facing
    Hh = L * 0.36
    fin = fin or tuple(np.array(body) * 0.8)
    tail = polygon([(cx - f * L * 0.42, cy), (cx - f * L * 0.72, cy - Hh * 0.9),
                    (cx - f * L * 0.62, cy), (cx - f * L * 0.72, cy + Hh * 0.9)])
    c.shape(tail, bbox([(cx - f * L * 0.75, cy - Hh), (cx - f * L * 0.4, cy + Hh)]), fin)
    c.shape(polygon([(cx - f * L * 0.1, cy - Hh * 0.8), (cx + f * L * 0.1, cy - Hh * 0.9),
                     (cx - f * L * 0.3, cy - Hh * 1.35)]),
            bbox([(cx - L * 0.35, cy - Hh * 1.4), (cx + L * 0.35, cy - Hh * 0.6)]), fin)

    def col(x, y):
        u = (x - cx) * f / L
        base = np.ones(x.shape + (3,)) * np.array(body)
        if stripes:
            band = np.zeros(x.shape, bool)
            for k in range(stripes):
                pos = 0.22 - k * 0.26
                band |= np.abs(u - pos) < 0.06
            base = np.where(band[..., None], np.array(stripe), base)
        shade = 1.1 - 0.35 * np.clip((y - cy) / Hh, -1, 1)
        return base * (0.8 + 0.2 * shade)[..., None]
    c.shape(ellipse(cx, cy, L * 0.46, Hh), (cx - L * 0.5, cy - Hh - 2, cx + L * 0.5, cy + Hh + 2), col)
    ex = cx + f * L * 0.27
    c.shape(circle(ex, cy - Hh * 0.2, max(1.2, L * 0.055)), (ex - 6, cy - Hh - 6, ex + 6, cy + 6), (0.98, 0.98, 0.98))
    c.shape(circle(ex + f * 0.5, cy - Hh * 0.2, max(0.8, L * 0.032)), (ex - 6, cy - Hh - 6, ex + 6, cy + 6),
            hexc("101018"))


def branch_coral(c, x, y, ang, length, width, col, rng, depth):
    if depth == 0 or length < 3:
        c.shape(circle(x, y, width * 1.2), (x - width * 2 - 2, y - width * 2 - 2, x + width * 2 + 2, y + width * 2 + 2),
                mix(col, (1, 1, 1), 0.35))
        return
    ex, ey = x + np.cos(ang) * length, y + np.sin(ang) * length
    c.shape(segment(x, y, ex, ey, width), bbox([(x, y), (ex, ey)], width + 2), col)
    for da in (-0.45 - rng.random_sample() * 0.3, 0.35 + rng.random_sample() * 0.3):
        branch_coral(c, ex, ey, ang + da, length * (0.7 + 0.15 * rng.random_sample()),
                     width * 0.75, col, rng, depth - 1)


def manta(c, cx, cy, span):
    """A manta ray seen from above at a slant: dark back, pale wing tips."""
    s = span / 2
    body = [(cx - s, cy + s * 0.05), (cx - s * 0.45, cy - s * 0.32), (cx - s * 0.12, cy - s * 0.36),
            (cx + s * 0.12, cy - s * 0.36), (cx + s * 0.45, cy - s * 0.32), (cx + s, cy + s * 0.05),
            (cx + s * 0.35, cy + s * 0.12), (cx + s * 0.12, cy + s * 0.32), (cx - s * 0.12, cy + s * 0.32),
            (cx - s * 0.35, cy + s * 0.12)]
    c.shape(segment(cx, cy + s * 0.3, cx + s * 0.1, cy + s * 0.95, 1.2), (cx - 4, cy, cx + s * 0.2, cy + s),
            hexc("1a2a48"))
    c.shape(polygon(body), bbox(body),
            lambda X, Y: mix(hexc("1a2a48"), hexc("6a8ab0"), smoothstep(0.55, 1.0, np.abs(X - cx) / s)))
    for sx in (-1, 1):
        c.shape(ellipse(cx + sx * s * 0.13, cy - s * 0.38, 3, 7), (cx - s * 0.3, cy - s * 0.5, cx + s * 0.3, cy),
                hexc("1a2a48"))
    c.shape(ellipse(cx, cy - s * 0.02, s * 0.16, s * 0.2), (cx - s * 0.2, cy - s * 0.3, cx + s * 0.2, cy + s * 0.25),
            hexc("2a3e62"))


def picture_reef(path):
    w, h = 560, 400
    c = Canvas(w, h)
    x, y = c.grid()
    water = ramp([(0, hexc("7fe3f0")), (0.25, hexc("2fb4d6")), (0.6, hexc("1670b0")),
                  (1.0, hexc("0b3c7a"))], y / h)
    water = water * (1 + 0.15 * (x / w - 0.5))[..., None]
    c.rgb[:] = water
    # caustics near the surface and god rays slanting down
    n = fbm(w, h, 30, 12, octaves=3)
    caus = (1 - np.abs(n - 0.5) * 7).clip(0, 1) ** 3 * np.exp(-y / 110)
    c.rgb += caus[..., None] * 0.4
    # the surface seen from below: a bright wavy skin with a darker underside
    surf = 14 + 4 * np.sin(x / 23) + 2 * np.sin(x / 7 + 1)
    c.paint(np.clip(surf - y + 0.5, 0, 1), ramp([(0, hexc("e8ffff")), (1, hexc("a8f0ff"))], y / 20))
    c.paint(np.clip(1 - np.abs(y - surf - 3) / 3, 0, 1) * 0.5, hexc("1a8ab8"))
    rays = np.zeros((h, w))
    rng = np.random.RandomState(13)
    for _ in range(7):
        rx, rw = rng.random_sample() * w * 1.2, 8 + rng.random_sample() * 24
        d = (x - rx) + y * 0.35
        rays += np.exp(-(d / rw) ** 2) * (0.4 + 0.6 * rng.random_sample())
    c.rgb += (rays * 0.16 * np.exp(-y / 260))[..., None] * np.array(hexc("e0ffff"))
    # distant reef silhouette
    ridge = 255 + 25 * noise1d(w, 60, 14)
    c.paint(np.clip(y - ridge[None, :] + 0.5, 0, 1), hexc("1a5a8a"))
    # sand with ripples
    sand = 330 + 14 * noise1d(w, 90, 15, octaves=3)
    sn = fbm(w, h, 6, 16, octaves=2)
    sandcol = ramp([(0, hexc("e8d2a0")), (1, hexc("b89868"))], (y - 320) / 80)
    sandcol = sandcol * (0.9 + 0.15 * sn + 0.05 * np.sin(x * 0.12 + y * 0.5))[..., None]
    c.paint(np.clip(y - sand[None, :] + 0.5, 0, 1), sandcol)

    # seaweed swaying in strips
    rng = np.random.RandomState(18)
    for k, sx in enumerate((25, 48, 300, 318, 505, 530)):
        hgt = 120 + rng.random_sample() * 90
        base = sand[min(int(sx), w - 1)] + 6
        pts_l, pts_r = [], []
        for i in range(21):
            t = i / 20
            px = sx + np.sin(t * 5 + k) * 10 * t
            wd = 5 * (1 - t) + 1
            pts_l.append((px - wd, base - t * hgt))
            pts_r.append((px + wd, base - t * hgt))
        poly = pts_l + pts_r[::-1]
        c.shape(polygon(poly), bbox(poly), mix(hexc("2e8b57"), hexc("8fd14f"), rng.random_sample()))
    # branching corals and a fan
    branch_coral(c, 110, 335, -np.pi / 2, 38, 5, hexc("ff6f61"), np.random.RandomState(1), 5)
    branch_coral(c, 420, 340, -np.pi / 2 - 0.2, 34, 4.5, hexc("ff9fce"), np.random.RandomState(2), 5)
    branch_coral(c, 250, 345, -np.pi / 2 + 0.15, 26, 4, hexc("ffb347"), np.random.RandomState(3), 4)
    fx, fy = 190, 330
    for k in range(26):
        a = -np.pi + 0.25 + k / 25 * (np.pi - 0.5)
        c.shape(segment(fx, fy, fx + np.cos(a) * 62, fy + np.sin(a) * 70, 1.3),
                (fx - 70, fy - 75, fx + 70, fy + 3), hexc("9b59d0"))
    c.shape(ellipse(fx, fy - 38, 56, 34), (fx - 60, fy - 75, fx + 60, fy), hexc("b07be0"), opacity=0.35)
    # a brain coral and anemones
    c.shape(ellipse(360, 350, 42, 26), (315, 320, 405, 380),
            lambda X, Y: mix(hexc("d8b04a"), hexc("8a6a2a"),
                             0.5 + 0.5 * np.sin(np.hypot(X - 360, (Y - 350) * 1.6) * 0.9
                                                + 3 * fbm(X.shape[1], X.shape[0], 10, 4, 2))))
    for ax, ay, col in ((60, 360, hexc("ff5fa2")), (470, 368, hexc("ffd85a")), (155, 380, hexc("7cf0c0"))):
        for k in range(11):
            a = -np.pi + k / 10 * np.pi
            c.shape(segment(ax, ay, ax + np.cos(a) * 18, ay + np.sin(a) * 22, 2.4),
                    (ax - 24, ay - 26, ax + 24, ay + 4), col)
    # fish
    Y = hexc("ffd23f")
    O = hexc("ff7b25")
    Wt = (0.98, 0.98, 0.96)
    B = hexc("2e5bff")
    fish(c, 430, 150, 70, O, Wt, 1, facing=-1, stripes=3, fin=hexc("e85d10"))
    fish(c, 120, 170, 56, Y, hexc("1b1b3a"), 2, facing=1, stripes=1)
    fish(c, 250, 250, 48, B, Y, 3, facing=1, stripes=1, fin=hexc("ffd23f"))
    fish(c, 520, 260, 40, hexc("e84393"), hexc("ffe0f0"), 4, facing=-1, stripes=2)
    fish(c, 345, 215, 30, hexc("00cec9"), hexc("fdcb6e"), 5, facing=-1, stripes=2)
    # a small school
    rng = np.random.RandomState(19)
    for k in range(12):
        sx = 150 + k * 14 + rng.random_sample() * 10
        sy = 70 + np.sin(k * 0.9) * 18 + rng.random_sample() * 8
        fish(c, sx, sy, 13, hexc("c8e8ff"), hexc("4a7ab0"), 10 + k, facing=1, stripes=1)
    # jellyfish drifting near the surface on the left, a big one and a small
    for jx, jy, js, dark, light in ((62, 56, 1.0, hexc("c02a8a"), hexc("ffd0ee")),
                                    (120, 30, 0.55, hexc("7a3ad0"), hexc("e8d8ff"))):
        for k in range(7):
            tx0 = jx + (-20 + k * 6.5) * js
            pts = [(tx0 + np.sin(i * 0.6 + k) * 4 * js, jy + (6 + i * 7) * js) for i in range(10)]
            for (ax, ay), (bx2, by2) in zip(pts, pts[1:]):
                c.shape(segment(ax, ay, bx2, by2, 1.2), bbox([(ax, ay), (bx2, by2)], 3), dark, opacity=0.8)
        bell = subtract(ellipse(jx, jy + 6 * js, 26 * js, 24 * js), rrect(jx - 40, jy + 6 * js, jx + 40, jy + 40))
        c.shape(bell, (jx - 30, jy - 24, jx + 30, jy + 10),
                lambda X, Y, jx=jx, jy=jy, js=js, dark=dark, light=light:
                mix(dark, light, np.clip((jy + 6 * js - Y) / (24 * js), 0, 1) ** 0.6), opacity=0.9)
    # a manta ray gliding through the open water in the middle
    manta(c, 212, 132, 128)
    # a sea turtle paddling on the right
    tx, ty = 490, 58
    for dx, dy, a in ((-18, -16, -0.6), (16, -16, 0.6), (-20, 12, -2.4), (18, 12, 2.4)):
        c.shape(ellipse(tx + dx, ty + dy, 14, 6), (tx + dx - 16, ty + dy - 16, tx + dx + 16, ty + dy + 16),
                hexc("6aa84f"))
    c.shape(circle(tx + 30, ty - 2, 9), (tx + 18, ty - 14, tx + 42, ty + 10), hexc("7fbf5a"))
    c.shape(circle(tx + 34, ty - 5, 1.6), (tx + 30, ty - 9, tx + 38, ty - 1), hexc("101018"))
    c.shape(ellipse(tx, ty, 28, 20), (tx - 30, ty - 22, tx + 30, ty + 22),
            lambda X, Y: mix(hexc("8a5a2b"), hexc("c89a5a"),
                             smoothstep(0.3, 0.7, np.abs(np.sin((X - tx) * 0.35) * np.sin((Y - ty) * 0.4)))))
    # rising bubbles
    for k in range(30):
        bx = 470 + 25 * np.sin(k * 0.7) + rng.random_sample() * 10
        by = 330 - k * 10 - rng.random_sample() * 6
        r = 1.5 + rng.random_sample() * 3
        c.shape(circle(bx, by, r), (bx - r - 2, by - r - 2, bx + r + 2, by + r + 2), (0.85, 0.97, 1), opacity=0.35)
        c.shape(circle(bx - r * 0.3, by - r * 0.3, r * 0.35), (bx - r - 2, by - r - 2, bx + r + 2, by + r + 2),
                (1, 1, 1), opacity=0.8)
    # a rowing boat on the surface, its anchor line down to the sand
    hull = [(236, 0), (352, 0), (340, 20), (250, 22)]
    c.shape(polygon(hull), bbox(hull), lambda X, Y: mix(hexc("24365a"), hexc("0e1a38"), np.clip(Y / 22, 0, 1)))
    c.shape(rrect(244, 14, 346, 17, 1), (240, 12, 350, 19), hexc("c0503a"))
    pts = [(322 + 14 * np.sin(t * 2.4) - t * 30, 20 + t * 318) for t in np.linspace(0, 1, 24)]
    for (ax, ay), (bx2, by2) in zip(pts, pts[1:]):
        c.shape(segment(ax, ay, bx2, by2, 1.3), bbox([(ax, ay), (bx2, by2)], 3), hexc("3a3020"))
    ax, ay = pts[-1]
    c.shape(segment(ax, ay, ax, ay + 14, 2), (ax - 4, ay - 2, ax + 4, ay + 18), hexc("4a4a58"))
    c.shape(lambda X, Y: np.abs(np.hypot(X - ax, Y - ay - 6) - 9) - 1.8, (ax - 12, ay, ax + 12, ay + 18),
            hexc("4a4a58"))
    finish(c, 103)
    c.save(path, opaque=True, level=PictureLevel)


# ------------------------------------------------------------ 4: stained glass

def picture_glass(path):
    w, h = 400, 560
    c = Canvas(w, h)
    x, y = c.grid()
    # sandstone wall in courses of blocks
    course = 28
    row = np.floor(y / course)
    off = (row % 2) * 30
    bx = np.floor((x + off) / 60)
    mortar = (np.minimum((y % course), course - (y % course)) < 1.5) | \
             (np.minimum((x + off) % 60, 60 - (x + off) % 60) < 1.5)
    rng = np.random.RandomState(40)
    tint = rng.random_sample((40, 20))[row.astype(int) % 40, bx.astype(int) % 20]
    stone = mix(hexc("b8a68a"), hexc("d8c8a8"), tint) * (0.85 + 0.25 * fbm(w, h, 12, 41, 3))[..., None]
    c.rgb[:] = np.where(mortar[..., None], np.array(hexc("8a7a64")), stone)

    # the window: a pointed arch with its springing line at y = 200
    L, R, T, B = 40, 360, 30, 530
    span = R - L
    spring = 250
    rad = span * 0.72

    def arch(X, Y, inset=0.0):
        left = np.hypot(X - (L + rad), Y - spring) - (rad - inset)
        right = np.hypot(X - (R - rad), Y - spring) - (rad - inset)
        top = np.maximum(left, right)
        body = np.maximum.reduce([L + inset - X, X - (R - inset), Y - (B - inset)])
        return np.where(Y < spring, np.maximum(top, Y - B), body)

    # motif regions: rose, sky, sun rays, flower, stem, leaves, hills
    cx, cy = 200, 188
    rr = np.hypot(x - cx, y - cy)
    ang = np.arctan2(y - cy, x - cx)
    region = np.zeros((h, w), int)
    colours = {}
    sky_t = np.clip((y - 60) / 470, 0, 1)
    colours[0] = ramp([(0, hexc("1d3c9a")), (0.6, hexc("3a8ad8")), (1, hexc("8ad0f0"))], sky_t)
    petal = (np.floor((ang / (2 * np.pi) + 0.5) * 16) % 2).astype(int)
    rose = rr < 86
    region[rose] = 1 + petal[rose]
    colours[1] = np.broadcast_to(np.array(hexc("c0304a")), (h, w, 3))
    colours[2] = np.broadcast_to(np.array(hexc("7a3aa8")), (h, w, 3))
    ring = (rr >= 86) & (rr < 97)
    region[ring] = 3
    colours[3] = np.broadcast_to(np.array(hexc("f0b030")), (h, w, 3))
    inner = rr < 34
    region[inner] = 4
    colours[4] = np.broadcast_to(np.array(hexc("ffd850")), (h, w, 3))
    hub = rr < 14
    region[hub] = 5
    colours[5] = np.broadcast_to(np.array(hexc("ff8030")), (h, w, 3))
    # the flower below the rose
    fx, fy = 200, 415
    fr = np.hypot(x - fx, y - fy)
    fa = np.arctan2(y - fy, x - fx)
    petals = fr < 52 + 16 * np.cos(fa * 6)
    stem = (np.abs(x - fx - 6 * np.sin((y - fy) / 30)) < 7) & (y > fy) & (y < 520)
    leaf1 = np.hypot((x - 150) / 48, (y - 470 + (x - 150) * 0.5) / 14) < 1
    leaf2 = np.hypot((x - 252) / 48, (y - 455 - (x - 252) * 0.5) / 14) < 1
    hills = y > 505 - 18 * np.sin(x / 45)
    region[hills] = 6
    colours[6] = ramp([(0, hexc("3aa060")), (1, hexc("1e6a3a"))], (y - 480) / 60)
    region[stem] = 7
    colours[7] = np.broadcast_to(np.array(hexc("2e8a4a")), (h, w, 3))
    region[leaf1 | leaf2] = 8
    colours[8] = np.broadcast_to(np.array(hexc("6ac04a")), (h, w, 3))
    region[petals] = 9
    colours[9] = ramp([(0, hexc("ff5a8a")), (1, hexc("d02050"))], fr / 70)
    region[fr < 20] = 10
    colours[10] = np.broadcast_to(np.array(hexc("ffe070")), (h, w, 3))
    # two doves in the sky band, one each side
    for dx, flip in ((95, 1), (305, -1)):
        body = np.hypot((x - dx) / 26, (y - 335) / 10) < 1
        head = np.hypot(x - dx - flip * 24, y - 329) < 8
        wing = np.hypot((x - dx + flip * 2) / 13, (y - 318 + flip * (x - dx) * 0.5) / 20) < 1
        body |= head
        region[body | wing] = 11
    colours[11] = np.broadcast_to(np.array(hexc("f4f0e0")), (h, w, 3))
    # sun-ray panes in the upper corners of the arch
    rays = (~rose) & (~ring) & (y < 305) & (region == 0)
    band = (np.floor((ang / (2 * np.pi) + 0.5) * 24) % 2 == 0) & rays
    region[band] = 12
    colours[12] = ramp([(0, hexc("ffe890")), (1, hexc("f0a040"))], (rr - 97) / 150)

    base = np.zeros((h, w, 3))
    for k, col in colours.items():
        base = np.where((region == k)[..., None], col, base)

    # Voronoi glass pieces, jittered per piece so no two panes match
    rng = np.random.RandomState(44)
    n = 170
    seeds = np.column_stack([L + rng.random_sample(n) * span, T + rng.random_sample(n) * (B - T)])
    d1 = np.full((h, w), np.inf)
    d2 = np.full((h, w), np.inf)
    idx = np.zeros((h, w), int)
    for k in range(n):
        d = np.hypot(x - seeds[k, 0], y - seeds[k, 1])
        closer = d < d1
        d2 = np.where(closer, d1, np.minimum(d2, d))
        idx = np.where(closer, k, idx)
        d1 = np.where(closer, d, d1)
    jit = rng.random_sample((n, 13, 3))
    j = jit[idx, np.clip(region, 0, 12)]
    glass = base * (0.78 + 0.38 * j[..., 0:1]) + (j - 0.5) * 0.08
    glass *= (0.9 + 0.2 * fbm(w, h, 5, 45, 3))[..., None]
    glow = np.exp(-np.hypot(x - 200, y - 260) / 320)
    glass = glass * (0.75 + 0.45 * glow)[..., None]

    edge = np.zeros((h, w))
    edge[:, 1:] = np.maximum(edge[:, 1:], region[:, 1:] != region[:, :-1])
    edge[1:, :] = np.maximum(edge[1:, :], region[1:, :] != region[:-1, :])
    lead = np.maximum(np.clip(1.9 - (d2 - d1), 0, 1), dilate(edge, 1.3))
    glass = mix(glass, hexc("2a2a32"), lead)

    A = arch(x, y)
    win = np.clip(0.5 - A, 0, 1)
    frame = np.clip(0.5 - np.abs(A + 0) + 5, 0, 1)
    c.paint(win, glass)
    c.paint(frame * (A > -6), mix(hexc("6a5a48"), hexc("9a8a70"), np.clip(-A / 6, 0, 1)))
    # mullion shadow and sill
    c.shape(rrect(30, 528, 370, 546, 3), (26, 524, 374, 550), hexc("a89878"))
    c.shape(rrect(30, 543, 370, 548, 2), (26, 540, 374, 552), hexc("7a6a54"))
    finish(c, 104, 0.012)
    c.save(path, opaque=True, level=PictureLevel)


# ------------------------------------------------------------ 5: mountain lake

def pine(c, x, base, hgt, col):
    wdt = hgt * 0.34
    pts = [(x, base - hgt)]
    for k in range(1, 4):
        t = k / 3
        pts += [(x + wdt * t, base - hgt * (1 - t) + hgt * 0.06), (x + wdt * t * 0.45, base - hgt * (1 - t) + hgt * 0.06)]
    pts_r = pts[1:]
    pts_l = [(2 * x - px, py) for px, py in pts_r][::-1]
    poly = [pts[0]] + pts_r + [(x + wdt, base), (x - wdt, base)] + pts_l
    c.shape(polygon(poly), bbox(poly), col)


def swan(c, x, y, sc):
    """A white swan swimming to the left: body, S-shaped neck, orange bill."""
    c.shape(ellipse(x + 2 * sc, y + 8 * sc, 14 * sc, 2.5 * sc), (x - 14 * sc, y + 4 * sc, x + 18 * sc, y + 12 * sc),
            hexc("e8ecf4"), opacity=0.3)
    body = union(ellipse(x, y, 12 * sc, 5.5 * sc),
                 polygon([(x + 4 * sc, y - 3 * sc), (x + 16 * sc, y - 9 * sc), (x + 11 * sc, y + 2 * sc)]))
    c.shape(body, (x - 14 * sc, y - 12 * sc, x + 18 * sc, y + 7 * sc), hexc("fbfbf6"))
    c.shape(segment(x - 8 * sc, y - 1 * sc, x - 9 * sc, y - 13 * sc, 1.8 * sc), (x - 13 * sc, y - 17 * sc, x - 4 * sc, y + 2),
            hexc("fbfbf6"))
    c.shape(circle(x - 10 * sc, y - 14 * sc, 2.6 * sc), (x - 15 * sc, y - 19 * sc, x - 5 * sc, y - 9 * sc), hexc("fbfbf6"))
    c.shape(segment(x - 12 * sc, y - 14 * sc, x - 16 * sc, y - 12.5 * sc, 1.1 * sc),
            (x - 19 * sc, y - 17 * sc, x - 10 * sc, y - 10 * sc), hexc("f08a2a"))


def picture_mountains(path):
    w, h = 560, 400
    shore = 262
    c = Canvas(w, h)
    x, y = c.grid()
    sky = ramp([(0, hexc("3a6ab8")), (0.45, hexc("8ab0d8")), (0.75, hexc("f0c8a0")),
                (1, hexc("ffdca0"))], y / shore)
    sky = sky * (1 + 0.1 * (x / w - 0.5))[..., None]
    c.rgb[:] = sky
    sx, sy = 380, 150
    d = np.hypot(x - sx, y - sy)
    c.rgb += (np.exp(-d / 70) * 0.5)[..., None] * np.array(hexc("fff0c0"))
    c.shape(circle(sx, sy, 22), (350, 120, 410, 180), hexc("fffbe8"))
    n = fbm(w, h, 80, 51, octaves=5, stretch=3.0)
    cl = smoothstep(0.5, 0.75, n) * (y < 170)
    c.paint(cl * 0.85, ramp([(0, (1, 1, 1)), (1, hexc("f8d0c0"))], y / 170))
    # birds
    for bx, by, s in ((120, 60, 7), (140, 72, 5), (158, 55, 6), (470, 40, 6), (455, 50, 4)):
        for sgn in (-1, 1):
            c.shape(segment(bx, by, bx + sgn * s, by - s * 0.5, 0.9), (bx - s - 2, by - s - 2, bx + s + 2, by + 2),
                    hexc("3a3050"))
    # mountain ranges, far to near: peaks as jagged cones, snow on the tall ones
    ranges = [
        (200, [(30, 70), (150, 95), (260, 60), (330, 80), (470, 105), (560, 70)], hexc("9aa8d0"), 52, 40),
        (228, [(-20, 60), (90, 120), (215, 150), (300, 95), (420, 110), (520, 85)], hexc("6a78b0"), 53, 100),
        (250, [(40, 40), (180, 55), (340, 45), (470, 60), (580, 40)], hexc("3e5a80"), 54, 999),
    ]
    xs = np.arange(w, dtype=np.float64)
    for base, peaks, col, seed, snow_h in ranges:
        slopes = [0.75 + 0.25 * np.sin(k * 2.1) for k in range(len(peaks))]
        ridge = np.full(w, float(base))
        for (pxk, ph), sl in zip(peaks, slopes):
            ridge = np.minimum(ridge, base - ph + np.abs(xs - pxk) * sl)
        ridge += 6 * noise1d(w, 14, seed, octaves=4, gain=0.6)
        m = np.clip(y - ridge[None, :] + 0.5, 0, 1) * (y < shore + 2)
        depth = np.clip((y - ridge[None, :]) / 70, 0, 1)
        tex = fbm(w, h, 10, seed + 100, 3)
        mc = mix(mix(col, (1, 1, 1), 0.15), np.array(col) * 0.78, depth) * (0.9 + 0.2 * tex)[..., None]
        # Faces turned towards the sun are lighter. Each pixel belongs to the
        # peak whose cone is highest above it, in coordinates warped more the
        # further down the slope, so the spurs and gullies where the light
        # turns wander down the face instead of dropping as straight lines.
        below = np.clip((y - ridge[None, :]) / 50, 0, 1)
        xw = x + (fbm(w, h, 30, seed + 200, 3) - 0.5) * 110 * below
        tops = np.stack([base - ph + np.abs(xw - pxk) * sl for (pxk, ph), sl in zip(peaks, slopes)])
        order = np.sort(tops, axis=0)
        own = np.argmin(tops, axis=0)
        pk = np.array([p for p, _ in peaks], np.float64)[own]
        # in a gully between two peaks the light fades out and a soft crease
        # shows, rather than the faces meeting in a hard line
        gully = smoothstep(0, 14, order[1] - order[0]) if len(peaks) > 1 else 1
        facing = blur(np.tanh((xw - pk) / 5) * np.sign(sx - pk) * gully, 1)
        mc = mc * ((1 + 0.16 * facing * (1 - 0.6 * depth)) * (0.92 + 0.08 * gully))[..., None]
        snowline = base - snow_h
        sm = smoothstep(snowline + 10, snowline - 4, y + 14 * (tex - 0.5))
        mc = mix(mc, mix(hexc("f4f6ff"), hexc("c8d0f0"), 0.5 - 0.5 * facing), sm)
        c.paint(m, mc)
    # forested shore
    rng = np.random.RandomState(55)
    px = -5.0
    while px < w + 5:
        hh = 18 + rng.random_sample() * 26 + 12 * np.sin(px / 70)
        pine(c, px, shore + 2, hh, tuple(mix(hexc("1e4a3a"), hexc("2e6a48"), rng.random_sample())))
        px += 6 + rng.random_sample() * 9
    # cabin with a red roof by the water
    c.shape(rrect(95, shore - 20, 135, shore + 2, 0), (93, shore - 22, 137, shore + 4), hexc("8a5a3a"))
    c.shape(polygon([(90, shore - 19), (140, shore - 19), (115, shore - 38)]), (88, shore - 40, 142, shore - 17),
            hexc("c0392b"))
    c.shape(rrect(108, shore - 12, 118, shore + 2, 0), (106, shore - 14, 120, shore + 4), hexc("3a2a1e"))
    c.shape(rrect(124, shore - 14, 131, shore - 7, 0), (122, shore - 16, 133, shore - 5), hexc("ffd27a"))
    # the lake mirrors everything above the shore line
    rows = h - shore
    src = c.rgb[shore - 1::-1][:rows].copy()
    ripple = (fbm(w, rows, 8, 56, octaves=3, stretch=8.0) - 0.5) * 10
    X = np.clip((np.arange(w)[None, :] + ripple * (0.2 + np.arange(rows)[:, None] / rows)).astype(int), 0, w - 1)
    refl = src[np.arange(rows)[:, None], X]
    tint = np.array(hexc("3a6a9a"))
    fade = (0.88 - 0.3 * np.arange(rows) / rows)[:, None, None]
    c.rgb[shore:] = refl * fade + tint * (1 - fade)
    lines = smoothstep(0.62, 0.7, fbm(w, rows, 6, 57, 2, stretch=10.0))
    c.rgb[shore:] += lines[..., None] * 0.16
    # things on the water, each with its own reflection
    # a landing stage on posts beside the cabin
    for px_ in (62, 84, 106, 128):
        c.shape(rrect(px_ - 2, shore + 10, px_ + 2, shore + 26, 1), (px_ - 4, shore + 8, px_ + 4, shore + 28),
                hexc("3a2818"))
        c.shape(rrect(px_ - 2, shore + 28, px_ + 2, shore + 38, 1), (px_ - 4, shore + 26, px_ + 4, shore + 40),
                hexc("3a2818"), opacity=0.3)
    c.shape(rrect(56, shore + 8, 140, shore + 15, 1), (54, shore + 6, 142, shore + 17),
            lambda X, Y: mix(hexc("c89a60"), hexc("8a6238"), np.clip((Y - shore - 8) / 7, 0, 1)))
    canoe = [(40, 296), (96, 296), (88, 304), (48, 304)]
    c.shape(polygon(canoe), bbox(canoe), hexc("f0b030"))
    c.shape(polygon([(48, 305), (88, 305), (84, 311), (52, 311)]), (46, 303, 92, 313), hexc("b08030"),
            opacity=0.4)
    # the low sun leaves a trail of glints across the ripples
    rng = np.random.RandomState(63)
    for _ in range(170):
        gy = shore + 6 + rng.random_sample() ** 1.3 * (h - shore - 6)
        gx = 380 + rng.normal() * (10 + (gy - shore) * 0.35)
        gl = 3 + (gy - shore) * 0.08 + rng.random_sample() * 6
        c.shape(segment(gx - gl, gy, gx + gl, gy, 0.7 + (gy - shore) / 140), (gx - gl - 3, gy - 3, gx + gl + 3, gy + 3),
                hexc("fff4d0"), opacity=0.55 + 0.45 * rng.random_sample())
    # a rocky islet with three pines
    c.shape(ellipse(346, 283, 40, 9), (300, 270, 392, 296), lambda X, Y: mix(hexc("8a8070"), hexc("5a5048"),
                                                                            np.clip((Y - 274) / 16, 0, 1)))
    for ix, ih in ((330, 34), (348, 44), (366, 26)):
        pine(c, ix, 284, -ih * 0.8, tuple(mix(hexc("1e4a3a"), hexc("3a6a9a"), 0.55)))
        pine(c, ix, 280, ih, hexc("1e5a3a"))
    # two swans near the shore
    for wx, wy, sc in ((186, 286, 1.0), (226, 293, 0.85)):
        swan(c, wx, wy, sc)
    # a sailing boat further out
    c.shape(polygon([(496, 292), (532, 334), (496, 334)]), (494, 290, 536, 336), hexc("c8ccd8"), opacity=0.35)
    c.shape(segment(496, 286, 496, 226, 1.3), (492, 222, 500, 290), hexc("4a3a2a"))
    c.shape(polygon([(498, 228), (530, 280), (498, 280)]), (496, 226, 534, 284), hexc("fbf8f0"))
    c.shape(polygon([(494, 236), (470, 280), (494, 280)]), (466, 234, 496, 284), hexc("e85a3a"))
    c.shape(polygon([(462, 284), (534, 284), (524, 293), (470, 293)]), (458, 282, 538, 296), hexc("2a4a7a"))
    # meadow in the near left corner with flowers
    edge = 350 + 30 * noise1d(w, 80, 58, octaves=3) + (x[0] - 60) * 0.35
    m = np.clip(y - edge[None, :] + 0.5, 0, 1) * (x < 330)
    mc = ramp([(0, hexc("6ab04a")), (1, hexc("3a7a2a"))], (y - 320) / 80) * \
        (0.85 + 0.3 * fbm(w, h, 4, 59, 2))[..., None]
    c.paint(m, mc)
    rng = np.random.RandomState(60)
    flowers = [hexc("ffffff"), hexc("ffd23f"), hexc("ff6fa0"), hexc("b080ff")]
    for _ in range(140):
        fx = rng.random_sample() * 330
        fy = rng.random_sample() * 80 + 320
        if fy < edge[int(min(fx, w - 1))] + 3:
            continue
        r = 1.2 + (fy - 320) / 40
        c.shape(circle(fx, fy, r), (fx - r - 2, fy - r - 2, fx + r + 2, fy + r + 2),
                flowers[rng.randint(len(flowers))])
    # lily pads with flowers off the meadow
    rng = np.random.RandomState(61)
    for k in range(9):
        lx, ly = 205 + rng.random_sample() * 90, 322 + rng.random_sample() * 22
        lr = 6 + rng.random_sample() * 5
        pad_ = subtract(ellipse(lx, ly, lr * 1.6, lr * 0.6), polygon([(lx, ly), (lx + lr * 2, ly - 2), (lx + lr * 2, ly + 2)]))
        c.shape(pad_, (lx - lr * 2, ly - lr, lx + lr * 2, ly + lr), mix(hexc("3a8a3a"), hexc("7ac04a"), rng.random_sample()))
        if k % 3 == 0:
            c.shape(circle(lx - 1, ly - 2, 2.6), (lx - 6, ly - 7, lx + 4, ly + 3), hexc("ff9ac8"))
    # reeds where the meadow meets the water
    for k in range(16):
        rx = 150 + k * 9 + rng.random_sample() * 6
        ry = 372 - (rx - 150) * 0.25
        top = ry - 30 - rng.random_sample() * 22
        c.shape(segment(rx, ry, rx + 3, top, 1.3), (rx - 3, top - 3, rx + 6, ry + 2), hexc("2e5a1e"))
        if k % 2 == 0:
            c.shape(rrect(rx + 1.5, top + 2, rx + 5.5, top + 13, 2), (rx - 1, top, rx + 8, top + 15), hexc("6a3a1e"))
    # boulders in the shallows
    for rx, ry, rw, rh in ((262, 384, 20, 12), (232, 394, 14, 9), (284, 396, 11, 7)):
        c.shape(ellipse(rx, ry + rh * 0.6, rw * 1.2, rh * 0.4), (rx - rw * 1.3, ry, rx + rw * 1.3, ry + rh),
                hexc("26405a"), opacity=0.5)
        c.shape(subtract(ellipse(rx, ry, rw, rh), rrect(rx - rw - 2, ry + rh * 0.5, rx + rw + 2, ry + rh + 2)),
                (rx - rw - 2, ry - rh - 2, rx + rw + 2, ry + rh),
                lambda X, Y, rx=rx, ry=ry, rw=rw: mix(hexc("d8d4c8"), hexc("6a6458"),
                                                     np.clip((X - rx + rw) / (2 * rw) * 0.6 + (Y - ry + 6) / 20, 0, 1)))
    # a rowing boat on the lake
    bx0 = 300
    c.shape(polygon([(bx0, 348), (bx0 + 70, 348), (bx0 + 60, 360), (bx0 + 10, 360)]),
            (bx0 - 5, 344, bx0 + 75, 364), hexc("a0522d"))
    c.shape(polygon([(bx0 + 10, 361), (bx0 + 60, 361), (bx0 + 52, 370), (bx0 + 18, 370)]),
            (bx0 + 8, 359, bx0 + 62, 372), hexc("7a4a2a"), opacity=0.35)
    c.shape(segment(bx0 + 18, 342, bx0 + 52, 362, 1.2), (bx0 + 14, 338, bx0 + 56, 366), hexc("5a3a1e"))
    c.shape(circle(bx0 + 35, 340, 5), (bx0 + 28, 333, bx0 + 42, 347), hexc("ffcc99"))
    c.shape(rrect(bx0 + 30, 343, bx0 + 40, 350, 2), (bx0 + 28, 341, bx0 + 42, 352), hexc("2060c0"))
    # a birch in the near left corner frames the view
    c.shape(rrect(16, 226, 26, 400, 4), (14, 224, 28, 400), lambda X, Y: mix(hexc("f4f0e8"), hexc("c8c0b0"),
                                                                           np.clip((X - 16) / 10, 0, 1)))
    for k in range(12):
        my = 236 + k * 14 + (k * 5) % 7
        c.shape(rrect(16 + (k % 2) * 3, my, 22 + (k % 2) * 3, my + 2.5, 1), (14, my - 2, 30, my + 5), hexc("2a2620"))
    c.shape(segment(21, 260, 52, 232, 2), (18, 228, 56, 264), hexc("e8e4dc"))
    rng = np.random.RandomState(62)
    for k in range(40):
        lx = 22 + rng.normal() * 26
        ly = 218 + rng.normal() * 22
        c.shape(circle(lx, ly, 4 + rng.random_sample() * 5), (lx - 10, ly - 10, lx + 10, ly + 10),
                mix(hexc("4a9a2a"), hexc("c8e060"), rng.random_sample()), opacity=0.9)
    finish(c, 105)
    c.save(path, opaque=True, level=PictureLevel)


# ------------------------------------------------------------ 6: tulip field

def picture_tulips(path):
    w, h = 560, 400
    hor = 165
    c = Canvas(w, h)
    x, y = c.grid()
    sky = ramp([(0, hexc("2f7fd8")), (0.7, hexc("8ec8f0")), (1, hexc("d8eef8"))], y / hor)
    c.rgb[:] = sky * (1 - 0.08 * (x / w))[..., None]
    n = fbm(w, h, 60, 61, octaves=5, stretch=1.6)
    cl = smoothstep(0.55, 0.7, n) * (y < hor)
    shade = 1 - 0.25 * smoothstep(0.6, 0.85, fbm(w, h, 30, 62, 3))
    c.paint(cl, (np.ones((h, w, 3)) * shade[..., None]))
    # a faint rainbow on the right
    rr = np.hypot(x - 470, y - 230)
    rb = hsv((rr - 150) / 40 * 0.8, 0.6, 1.0)
    c.paint(((rr > 150) & (rr < 190)) * 0.28 * smoothstep(hor, 60, y), rb)
    # distant tree line and farmhouse
    ridge = hor - 8 - 8 * (0.5 + 0.5 * noise1d(w, 20, 63, 4))
    c.paint(np.clip(y - ridge[None, :] + 0.5, 0, 1) * (y < hor + 2), hexc("4a7a4a"))
    c.shape(rrect(420, hor - 22, 452, hor, 0), (418, hor - 24, 454, hor + 2), hexc("f0e8d8"))
    c.shape(polygon([(416, hor - 20), (456, hor - 20), (436, hor - 36)]), (414, hor - 38, 458, hor - 18),
            hexc("a0402a"))
    # rows of tulips converging on a point above the horizon
    vx, vy = 250, hor - 60
    colours = [hexc(s) for s in ("e8283c", "ffd23f", "ff77b0", "8a4fd8", "ff8c2a", "ffffff",
                                 "e8283c", "ffd23f", "c04fd8", "ff5a5a", "ffb0d0", "ffe070")]
    ang = np.arctan2(x - vx, y - vy)  # 0 = straight down
    band = (ang + 1.2) / 2.4 * 12
    k = np.clip(np.floor(band), 0, 11).astype(int)
    frac = band - np.floor(band)
    field = np.array(colours)[k]
    persp = np.clip((y - hor) / (h - hor), 0, 1)
    # flower heads become visible bumps towards the front
    along = np.hypot(x - vx, y - vy)
    blobs = 0.5 + 0.5 * np.sin(along / (2 + persp * 10) * 2 * np.pi / 1.0) * np.sin(frac * np.pi * 3)
    head = smoothstep(0.2, 0.5, blobs)
    flower = field * (0.75 + 0.35 * head)[..., None]
    green = mix(hexc("3a8a3a"), hexc("5ab04a"), persp)
    is_gap = (frac < 0.12) | (frac > 0.88)
    ground = np.where(is_gap[..., None], green * (0.8 + 0.2 * np.sin(along * 0.3))[..., None], flower)
    c.paint((y > hor) * 1.0, ground * (0.8 + 0.2 * persp)[..., None])
    # a few big tulips right at the front, each a different colour
    rng = np.random.RandomState(64)
    for tx in np.linspace(20, 520, 14):
        tx += rng.random_sample() * 14
        ty = 372 + rng.random_sample() * 20
        col = colours[rng.randint(len(colours))]
        c.shape(segment(tx, ty, tx + 2, ty + 30, 2), (tx - 4, ty - 2, tx + 6, ty + 34), hexc("2e7a2e"))
        c.shape(ellipse(tx + 8, ty + 18, 4, 12), (tx, ty, tx + 16, ty + 34), hexc("4a9a3a"))
        cup = union(ellipse(tx, ty - 8, 9, 11),
                    polygon([(tx - 9, ty - 10), (tx - 6, ty - 22), (tx - 2, ty - 12),
                             (tx + 1, ty - 23), (tx + 4, ty - 12), (tx + 8, ty - 22), (tx + 9, ty - 10)]))
        c.shape(cup, (tx - 12, ty - 25, tx + 12, ty + 5),
                lambda X, Y, col=col, tx=tx: np.array(col) * (1.1 - 0.3 * np.abs(X - tx) / 10)[..., None])
    # the windmill stands on a rise on the left
    mx, my = 135, hor + 6
    c.shape(polygon([(mx - 18, my), (mx + 18, my), (mx + 10, my - 70), (mx - 10, my - 70)]),
            (mx - 20, my - 72, mx + 20, my + 2),
            lambda X, Y: mix(hexc("7a4a2a"), hexc("b07a4a"), np.clip((X - mx + 18) / 36, 0, 1)))
    c.shape(polygon([(mx - 13, my - 68), (mx + 13, my - 68), (mx, my - 86)]), (mx - 15, my - 88, mx + 15, my - 66),
            hexc("5a3a2a"))
    c.shape(rrect(mx - 5, my - 18, mx + 5, my, 2), (mx - 7, my - 20, mx + 7, my + 2), hexc("3a2a1e"))
    hubx, huby = mx, my - 72
    for a in (0.4, 0.4 + np.pi / 2, 0.4 + np.pi, 0.4 + 3 * np.pi / 2):
        ex, ey = hubx + np.cos(a) * 62, huby + np.sin(a) * 62
        nx, ny = -np.sin(a), np.cos(a)
        blade = [(hubx + np.cos(a) * 12 + nx * 2, huby + np.sin(a) * 12 + ny * 2),
                 (ex + nx * 2, ey + ny * 2), (ex + nx * 12, ey + ny * 12),
                 (hubx + np.cos(a) * 14 + nx * 12, huby + np.sin(a) * 14 + ny * 12)]
        c.shape(polygon(blade), bbox(blade), hexc("f4efe4"), opacity=0.9)
        c.shape(segment(hubx, huby, ex, ey, 1.6), bbox([(hubx, huby), (ex, ey)], 3), hexc("5a3a2a"))
    c.shape(circle(hubx, huby, 4), (hubx - 6, huby - 6, hubx + 6, huby + 6), hexc("3a2a1e"))
    finish(c, 106)
    c.save(path, opaque=True, level=PictureLevel)


PICTURES = {
    "puzzle1.png": picture_balloons,
    "puzzle2.png": picture_city,
    "puzzle3.png": picture_reef,
    "puzzle4.png": picture_glass,
    "puzzle5.png": picture_mountains,
    "puzzle6.png": picture_tulips,
}
