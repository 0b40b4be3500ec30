"""Small raster kit for the asset generator: float RGBA canvases, shapes as
signed distance fields (so edges come out antialiased without supersampling),
seeded value noise, text masks rasterised by ImageMagick, and a PNG writer
that always emits 8-bit RGBA so no tool can turn a picture into a palette."""

import struct
import subprocess
import zlib

import numpy as np


class Canvas:
    """RGB in 0..1 plus coverage alpha; (0, 0) is the top-left pixel."""

    def __init__(self, w, h, color=(0, 0, 0), alpha=1.0):
        self.w, self.h = w, h
        self.rgb = np.empty((h, w, 3), np.float64)
        self.rgb[:] = color
        self.a = np.full((h, w), float(alpha))

    def grid(self):
        y, x = np.mgrid[0:self.h, 0:self.w].astype(np.float64)
        return x + 0.5, y + 0.5

    def paint(self, mask, color, box=None):
        """Blends color (a tuple or an HxWx3 array) where mask > 0; mask and
        color cover `box` (x0, y0, x1, y1) when given, else the whole canvas."""
        if box is None:
            box = (0, 0, self.w, self.h)
        x0, y0, x1, y1 = box
        m = np.clip(mask, 0.0, 1.0)
        if not np.any(m):
            return
        rgb = self.rgb[y0:y1, x0:x1]
        a = self.a[y0:y1, x0:x1]
        col = np.asarray(color, np.float64)
        m3 = m[..., None]
        # Straight-alpha "over": keeps colour right where the canvas is clear.
        out_a = m + a * (1 - m)
        safe = np.where(out_a > 0, out_a, 1.0)[..., None]
        rgb[:] = (col * m3 + rgb * (a * (1 - m))[..., None]) / safe
        a[:] = out_a

    def shape(self, sdf, box, color, soft=1.0, opacity=1.0):
        """Fills the region sdf(x, y) < 0, evaluated only inside box."""
        box = self.clip(box)
        if box is None:
            return
        x0, y0, x1, y1 = box
        y, x = np.mgrid[y0:y1, x0:x1].astype(np.float64)
        d = sdf(x + 0.5, y + 0.5)
        m = np.clip(0.5 - d / soft, 0, 1) * opacity
        if callable(color):
            color = color(x + 0.5, y + 0.5)
        self.paint(m, color, box)

    def clip(self, box):
        x0, y0, x1, y1 = (int(np.floor(box[0])), int(np.floor(box[1])),
                          int(np.ceil(box[2])), int(np.ceil(box[3])))
        x0, y0 = max(x0, 0), max(y0, 0)
        x1, y1 = min(x1, self.w), min(y1, self.h)
        if x0 >= x1 or y0 >= y1:
            return None
        return x0, y0, x1, y1

    def rgba8(self, opaque=False):
        rgb = np.clip(np.rint(self.rgb * 255), 0, 255)
        a = np.full(self.a.shape, 255.0) if opaque else np.clip(np.rint(self.a * 255), 0, 255)
        # The game leaves out pure black when it draws with transparency, so
        # an opaque pixel never gets (0, 0, 0).
        black = (rgb.sum(axis=2) == 0) & (a > 0)
        rgb[black] = 1
        out = np.dstack([rgb, a]).astype(np.uint8)
        out[out[..., 3] == 0, :3] = 0
        return out

    def save(self, path, opaque=False, level=9):
        rgba = self.rgba8(opaque)
        write_png(path, rgba[..., :3] if opaque else rgba, level)


def write_png(path, pixels, level=9):
    """Writes an HxWx4 (RGBA) or HxWx3 (RGB) uint8 array as an 8-bit PNG,
    deflated at zlib `level` (0: stored, which decodes fastest)."""
    h, w, channels = pixels.shape
    raw = b"".join(b"\x00" + pixels[r].tobytes() for r in range(h))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    colour_type = 6 if channels == 4 else 2
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, level))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def read_rgba(path):
    """Decodes any image ImageMagick reads into an HxWx4 float array."""
    out = subprocess.run(["convert", path, "-depth", "8", "PAM:-"],
                         check=True, capture_output=True).stdout
    head, body = out.split(b"ENDHDR\n", 1)
    fields = dict(line.split(b" ", 1) for line in head.split(b"\n")[1:] if b" " in line)
    w, h, depth = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), int(fields[b"DEPTH"])
    px = np.frombuffer(body, np.uint8).reshape(h, w, depth).astype(np.float64) / 255
    if depth == 3:
        px = np.dstack([px, np.ones((h, w))])
    return px


# ---------------------------------------------------------------- colours

def hexc(s):
    s = s.lstrip("#")
    return tuple(int(s[i:i + 2], 16) / 255 for i in (0, 2, 4))


def mix(a, b, t):
    a = np.asarray(a, np.float64)
    b = np.asarray(b, np.float64)
    t = np.asarray(t, np.float64)
    if t.ndim:
        t = t[..., None]
    return a + (b - a) * t


def ramp(stops, t):
    """Piecewise-linear colour ramp; stops = [(pos, colour), ...]."""
    t = np.asarray(t, np.float64)
    pos = np.array([p for p, _ in stops])
    cols = np.array([c for _, c in stops], np.float64)
    out = np.empty(t.shape + (3,))
    for k in range(3):
        out[..., k] = np.interp(t, pos, cols[:, k])
    return out


def hsv(h, s, v):
    """Vectorised HSV -> RGB, h in turns."""
    h = np.asarray(h, np.float64) % 1.0
    s = np.asarray(s, np.float64)
    v = np.asarray(v, np.float64)
    h, s, v = np.broadcast_arrays(h, s, v)
    i = np.floor(h * 6).astype(int) % 6
    f = h * 6 - np.floor(h * 6)
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    r = np.choose(i, [v, q, p, p, t, v])
    g = np.choose(i, [t, v, v, q, p, p])
    b = np.choose(i, [p, p, t, v, v, q])
    return np.stack([r, g, b], axis=-1)


def smoothstep(e0, e1, x):
    t = np.clip((np.asarray(x, np.float64) - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


# ---------------------------------------------------------------- shapes

def circle(cx, cy, r):
    return lambda x, y: np.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Scaled-circle distance: exact on the axes, good enough for soft edges.
    k = min(rx, ry)
    return lambda x, y: (np.hypot((x - cx) / rx, (y - cy) / ry) - 1) * k


def rrect(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx = np.abs(x - cx) - hx
        qy = np.abs(y - cy) - hy
        out = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
        return out + np.minimum(np.maximum(qx, qy), 0) - r
    return f


def segment(ax, ay, bx, by, r):
    def f(x, y):
        px, py = x - ax, y - ay
        dx, dy = bx - ax, by - ay
        t = np.clip((px * dx + py * dy) / max(dx * dx + dy * dy, 1e-9), 0, 1)
        return np.hypot(px - t * dx, py - t * dy) - r
    return f


def polygon(pts):
    pts = [(float(a), float(b)) for a, b in pts]

    def f(x, y):
        d = np.full(x.shape, np.inf)
        inside = np.zeros(x.shape, bool)
        n = len(pts)
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = np.clip((wx * ex + wy * ey) / max(ex * ex + ey * ey, 1e-9), 0, 1)
            d = np.minimum(d, np.hypot(wx - ex * t, wy - ey * t))
            cond = (ay > y) != (by > y)
            with np.errstate(divide="ignore", invalid="ignore"):
                xi = ax + (y - ay) * ex / np.where(ey == 0, 1e-9, ey)
            inside ^= cond & (x < xi)
        return np.where(inside, -d, d)
    return f


def union(*fs):
    def f(x, y):
        out = fs[0](x, y)
        for g in fs[1:]:
            out = np.minimum(out, g(x, y))
        return out
    return f


def subtract(a, b):
    return lambda x, y: np.maximum(a(x, y), -b(x, y))


def bbox(pts, pad=2):
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)


# ---------------------------------------------------------------- noise

def value_noise(w, h, cell, rng, stretch=1.0):
    """One octave of smooth value noise with lattice spacing `cell` px
    (times `stretch` horizontally, for streaky clouds and water)."""
    cx = cell * stretch
    gw, gh = int(w / cx) + 3, int(h / cell) + 3
    lat = rng.random_sample((gh, gw))
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    fx, fy = x / cx, y / cell
    ix, iy = np.floor(fx).astype(int), np.floor(fy).astype(int)
    tx, ty = fx - ix, fy - iy
    tx = tx * tx * (3 - 2 * tx)
    ty = ty * ty * (3 - 2 * ty)
    a = lat[iy, ix]
    b = lat[iy, ix + 1]
    c = lat[iy + 1, ix]
    d = lat[iy + 1, ix + 1]
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty


def fbm(w, h, cell, seed, octaves=4, gain=0.5, stretch=1.0):
    """Fractal noise in 0..1 from a fixed seed."""
    rng = np.random.RandomState(seed)
    total = np.zeros((h, w))
    amp, norm = 1.0, 0.0
    for _ in range(octaves):
        total += value_noise(w, h, max(cell, 1.0), rng, stretch) * amp
        norm += amp
        amp *= gain
        cell /= 2
    return total / norm


def grain(w, h, seed, amount=0.03):
    rng = np.random.RandomState(seed)
    return (rng.random_sample((h, w)) - 0.5) * 2 * amount


# ---------------------------------------------------------------- text

def text_mask(text, font, size, stroke=0, kerning=None):
    """White-on-black text rasterised by ImageMagick, as a 0..1 array trimmed
    to the ink with `stroke` px of room on each side."""
    cmd = ["convert", "-background", "black", "-fill", "white", "-font", font,
           "-pointsize", str(size)]
    if kerning is not None:
        cmd += ["-kerning", str(kerning)]
    cmd += ["label:" + text, "-trim", "+repage", "-bordercolor", "black",
            "-border", str(stroke + 2), "-depth", "8", "PGM:-"]
    out = subprocess.run(cmd, check=True, capture_output=True).stdout
    parts = out.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    data = parts[4]
    return np.frombuffer(data[:w * h], np.uint8).reshape(h, w).astype(np.float64) / 255


def dilate(mask, r):
    """Grows a coverage mask by r px (a round-ish brush) for outlines."""
    out = mask.copy()
    ri = int(np.ceil(r))
    h, w = mask.shape
    for dy in range(-ri, ri + 1):
        for dx in range(-ri, ri + 1):
            dist = np.hypot(dx, dy)
            if dist > r + 0.5:
                continue
            k = min(1.0, r + 0.5 - dist)
            sh = np.zeros_like(mask)
            ys0, ys1 = max(0, dy), h + min(0, dy)
            xs0, xs1 = max(0, dx), w + min(0, dx)
            sh[ys0:ys1, xs0:xs1] = mask[ys0 - dy:ys1 - dy, xs0 - dx:xs1 - dx]
            out = np.maximum(out, sh * k)
    return out


def blur(a, r):
    """Cheap separable box blur, three passes ~ gaussian; r in px."""
    r = int(r)
    if r <= 0:
        return a
    out = a.astype(np.float64)
    for axis in (0, 1):
        for _ in range(3):
            pad = [(0, 0)] * out.ndim
            pad[axis] = (r + 1, r)
            c = np.cumsum(np.pad(out, pad, mode="edge"), axis=axis)
            hi = np.take(c, range(2 * r + 1, c.shape[axis]), axis=axis)
            lo = np.take(c, range(0, c.shape[axis] - 2 * r - 1), axis=axis)
            out = (hi - lo) / (2 * r + 1)
    return out


def stamp(canvas, mask, x, y, color):
    """Paints a mask (e.g. text) with its top-left at (x, y)."""
    h, w = mask.shape
    box = canvas.clip((x, y, x + w, y + h))
    if box is None:
        return
    x0, y0, x1, y1 = box
    m = mask[y0 - y:y1 - y, x0 - x:x1 - x]
    if not callable(color) and np.ndim(color) == 3:
        color = color[y0 - y:y1 - y, x0 - x:x1 - x]
    elif callable(color):
        yy, xx = np.mgrid[y0:y1, x0:x1].astype(np.float64)
        color = color(xx + 0.5, yy + 0.5)
    canvas.paint(m, color, box)


def noise1d(n, cell, seed, octaves=4, gain=0.5):
    """1-D fractal noise of length n in -1..1, for ridge and skyline lines."""
    rng = np.random.RandomState(seed)
    x = np.arange(n, dtype=np.float64)
    total = np.zeros(n)
    amp, norm = 1.0, 0.0
    for _ in range(octaves):
        pts = rng.random_sample(int(n / cell) + 3) * 2 - 1
        f = x / cell
        i = np.floor(f).astype(int)
        t = f - i
        t = t * t * (3 - 2 * t)
        total += (pts[i] + (pts[i + 1] - pts[i]) * t) * amp
        norm += amp
        amp *= gain
        cell = max(cell / 2, 1.0)
    return total / norm
