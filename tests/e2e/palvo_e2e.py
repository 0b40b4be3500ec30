"""Shared helpers for the end-to-end tests: a private X server, the real game
binary in a real window, xdotool for input and ImageMagick for screenshots.

Everything here is Python's standard library plus the X tools; images are
passed around as PPM/PAM bytes so no imaging module is needed.

PALVO_TEST_DISPLAYS="FIRST-LAST" (e.g. 200-299) keeps every X server the
tests start to those display numbers, on a machine shared with other work;
unset, Xvfb takes the first free one. xvfb.sh does the same for the shell
scripts.
"""
import contextlib
import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from layout import LAYOUT, centre  # noqa: F401 (for the test scripts)

SKIP = 77                # ctest SKIP_RETURN_CODE
TITLE = "PALVO puzzle"

# Screen places the tests look at (client pixels), from game/layout.h.
WIDTH, HEIGHT = LAYOUT["ScreenWidth"], LAYOUT["ScreenHeight"]
PICTURE_RECTS = LAYOUT["PictureRects"]   # left, top, right, bottom
FRAME_RECTS = LAYOUT["FrameRects"]
PORTRAIT = LAYOUT["PortraitLayout"]      # origin x, origin y, cell width, cell height
LANDSCAPE = LAYOUT["LandscapeLayout"]
HINT_RECT = LAYOUT["HintButtonRect"]
PANEL_POS = LAYOUT["SidePanelPos"]
PANEL_RECT = (PANEL_POS[0], PANEL_POS[1], WIDTH, HEIGHT)
START_BUTTON = LAYOUT["StartButtonRect"]
TITLE_POS = LAYOUT["TitlePicturePos"]
RESULT_RECT = LAYOUT["ResultPictureRect"]
MESSAGE_TOP = LAYOUT["ResultMessageTop"]
CREDIT_POS = LAYOUT["CreditPos"]
# A generous box around the 60 px "%3d" of the countdown.
_cx, _cy = LAYOUT["CountdownPos"]
COUNTDOWN_RECT = (_cx - 20, _cy - 10, WIDTH, _cy + 80)


def is_portrait(picture):
    left, top, right, bottom = PICTURE_RECTS[picture]
    return bottom - top > right - left


def layout_of(picture):
    return PORTRAIT if is_portrait(picture) else LANDSCAPE


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, predicate, timeout=5):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise Failure("timed out waiting until %s" % what)


def one_clear_line(text, what):
    """The single non-empty line of a program's stderr."""
    lines = text.splitlines()
    check(len(lines) == 1 and lines[0].strip(),
          "%s: expected one line on stderr, got %r" % (what, text))
    return lines[0]


def log(*args):
    print(*args, flush=True)


# --- Images -----------------------------------------------------------------

class Image:
    """RGB (and optionally alpha) pixels, row-major, 8 bits per channel."""

    def __init__(self, width, height, rgb, alpha=None):
        self.width, self.height = width, height
        self.rgb = rgb          # bytes, 3 per pixel
        self.alpha = alpha      # bytes, 1 per pixel, or None (opaque)

    def px(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def a(self, x, y):
        return 255 if self.alpha is None else self.alpha[y * self.width + x]

    def crop(self, left, top, right, bottom):
        rows = []
        arows = []
        for y in range(top, bottom):
            i = 3 * (y * self.width + left)
            rows.append(self.rgb[i:i + 3 * (right - left)])
            if self.alpha is not None:
                j = y * self.width + left
                arows.append(self.alpha[j:j + right - left])
        return Image(right - left, bottom - top, b"".join(rows),
                     b"".join(arows) if self.alpha is not None else None)


def _parse_netpbm(data):
    """Parses binary PPM (P6) or PAM (P7) as ImageMagick writes them."""
    if data.startswith(b"P7"):
        header, _, body = data.partition(b"ENDHDR\n")
        fields = {}
        for line in header.split(b"\n")[1:]:
            parts = line.split()
            if len(parts) >= 2:
                fields[parts[0].decode()] = parts[1].decode()
        w, h, depth = int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["DEPTH"])
        check(int(fields.get("MAXVAL", 255)) == 255, "PAM with 16-bit samples")
        body = body[:w * h * depth]
        if depth == 3:
            return Image(w, h, body)
        if depth == 4:
            rgb = bytearray(w * h * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = body[0::4], body[1::4], body[2::4]
            return Image(w, h, bytes(rgb), body[3::4])
        if depth in (1, 2):   # grey (with alpha)
            grey = body[0::depth]
            rgb = bytearray(w * h * 3)
            rgb[0::3] = rgb[1::3] = rgb[2::3] = grey
            return Image(w, h, bytes(rgb), body[1::2] if depth == 2 else None)
        raise Failure("unexpected PAM depth %d" % depth)
    check(data.startswith(b"P6"), "not a PPM/PAM image")
    # P6 <ws> width <ws> height <ws> maxval <single ws> data
    fields = []
    pos = 2
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[pos:end]))
        pos = end
    pos += 1
    w, h, maxval = fields
    check(maxval == 255, "PPM with 16-bit samples")
    return Image(w, h, data[pos:pos + 3 * w * h])


def imagemagick_convert():
    # The real ImageMagick, not a stand-in that may sit earlier on PATH.
    for name in ("/usr/bin/convert-im6.q16", "/usr/bin/convert"):
        if os.path.exists(name):
            return name
    return "convert"


_png_cache = {}


def load_png(path):
    """A PNG file as an Image with its alpha channel, if it has one."""
    if path not in _png_cache:
        out = subprocess.run([imagemagick_convert(), path, "-depth", "8", "pam:-"],
                             check=True, stdout=subprocess.PIPE).stdout
        _png_cache[path] = _parse_netpbm(out)
    return _png_cache[path]


def save_ppm(image, path):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (image.width, image.height))
        f.write(image.rgb)


def match_fraction(shot, ox, oy, source, opaque=False):
    """Share of the source's pixels that appear unchanged in shot with the
    source's top-left at (ox, oy). Unless opaque, pixels that the source
    leaves (partly) see-through are not judged: they blend with whatever
    lies behind."""
    total = same = 0
    sw = source.width
    for y in range(source.height):
        srow = source.rgb[3 * y * sw:3 * (y + 1) * sw]
        i = 3 * ((oy + y) * shot.width + ox)
        drow = shot.rgb[i:i + 3 * sw]
        if opaque or source.alpha is None:
            if srow == drow:
                total += sw
                same += sw
                continue
            cols = range(sw)
        else:
            arow = source.alpha[y * sw:(y + 1) * sw]
            if arow.count(255) == sw and srow == drow:
                total += sw
                same += sw
                continue
            cols = [x for x in range(sw) if arow[x] == 255]
        for x in cols:
            total += 1
            if srow[3 * x:3 * x + 3] == drow[3 * x:3 * x + 3]:
                same += 1
    return same / total if total else 0.0


def stretched_match_fraction(shot, rect, source, step=2):
    """Like match_fraction for a source stretched to rect with nearest-
    neighbour sampling. Renderers round the sampling point differently, so
    a shown pixel counts when it equals any fully opaque source pixel within
    one step of the nominal one."""
    left, top, right, bottom = rect
    dw, dh = right - left, bottom - top
    sw, sh = source.width, source.height
    total = same = 0
    for y in range(0, dh, step):
        sy = (2 * y + 1) * sh // (2 * dh)
        for x in range(0, dw, step):
            sx = (2 * x + 1) * sw // (2 * dw)
            shown = shot.px(left + x, top + y)
            candidates = []
            for yy in (sy - 1, sy, sy + 1):
                for xx in (sx - 1, sx, sx + 1):
                    if 0 <= xx < sw and 0 <= yy < sh:
                        candidates.append((xx, yy))
            if any(source.a(xx, yy) != 255 for xx, yy in candidates):
                continue
            total += 1
            if any(source.px(xx, yy) == shown for xx, yy in candidates):
                same += 1
    return same / total if total else 0.0


def uniform_colour(shot, rect, step=5):
    """The one colour filling rect, or None when it holds several."""
    left, top, right, bottom = rect
    first = shot.px(left, top)
    for y in range(top, bottom, step):
        for x in range(left, right, step):
            if shot.px(x, y) != first:
                return None
    return first


def white_mask(shot, rect, behind=None, behind_origin=(0, 0)):
    """Set of (x, y) in rect that are pure white in shot, leaving out those
    already white in the image drawn behind (e.g. the side panel)."""
    left, top, right, bottom = rect
    mask = set()
    for y in range(top, bottom):
        for x in range(left, right):
            if shot.px(x, y) != (255, 255, 255):
                continue
            if behind is not None:
                bx, by = x - behind_origin[0], y - behind_origin[1]
                if 0 <= bx < behind.width and 0 <= by < behind.height and \
                        behind.px(bx, by) == (255, 255, 255):
                    continue
            mask.add((x, y))
    return mask


def glyphs(mask):
    """Splits a text mask into glyphs at empty columns; each glyph is a
    frozenset of points relative to its own bounding box's top-left."""
    if not mask:
        return []
    columns = sorted({x for x, _ in mask})
    groups, current = [], [columns[0]]
    for x in columns[1:]:
        if x == current[-1] + 1:
            current.append(x)
        else:
            groups.append(current)
            current = [x]
    groups.append(current)
    result = []
    for cols in groups:
        pts = [(x, y) for x, y in mask if cols[0] <= x <= cols[-1]]
        x0 = min(x for x, _ in pts)
        y0 = min(y for _, y in pts)
        result.append(frozenset((x - x0, y - y0) for x, y in pts))
    return result


# --- Processes and the X server ----------------------------------------------

def have_tools(*names):
    return all(shutil.which(n) for n in names)


def skip_unless_tools(*names):
    missing = [n for n in names if not shutil.which(n)]
    if missing:
        log("SKIP: missing " + ", ".join(missing))
        sys.exit(SKIP)


def base_env(runtime_dir):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY"):
        env.pop(name, None)
    env["SDL_AUDIODRIVER"] = "dummy"       # no sound card here
    # The one-copy lock lives here and in the temporary folder: private
    # folders per test, so tests that run side by side never see each
    # other's copy as "already running".
    env["XDG_RUNTIME_DIR"] = runtime_dir
    env["TMPDIR"] = runtime_dir
    # Never the developer's own pictures: a data folder that does not exist.
    env["XDG_DATA_HOME"] = os.path.join(runtime_dir, "no-data-home")
    return env


def _die_with_parent():
    # A test killed on timeout must not leave its X server or game behind.
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def cpu_ticks(pid):
    """User + system clock ticks of the process's main thread."""
    with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def display_range():
    """PALVO_TEST_DISPLAYS="FIRST-LAST", the X display numbers the tests may
    take on a shared machine; None when unset: then Xvfb picks a free one."""
    value = os.environ.get("PALVO_TEST_DISPLAYS", "")
    if not value:
        return None
    first, _, last = value.partition("-")
    check(first.isdigit() and last.isdigit() and int(first) <= int(last),
          "PALVO_TEST_DISPLAYS=%r is not FIRST-LAST" % value)
    return range(int(first), int(last) + 1)


def display_taken(number):
    return os.path.exists("/tmp/.X%d-lock" % number) or \
        os.path.exists("/tmp/.X11-unix/X%d" % number)


def _read_display(read_fd, timeout=15):
    """The number Xvfb writes to -displayfd once it takes connections, or
    None when it ends first (the number was taken)."""
    number = b""
    deadline = time.monotonic() + timeout
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_fd], [], [], 0.5)
        if ready:
            chunk = os.read(read_fd, 64)
            if not chunk:
                break
            number += chunk
    os.close(read_fd)
    return int(number) if number.strip().isdigit() else None


def start_xvfb(args, env):
    """An Xvfb with args, on a display of PALVO_TEST_DISPLAYS if it is set:
    (process, display number)."""
    numbers = display_range()
    for number in numbers if numbers is not None else [None]:
        if number is not None and display_taken(number):
            continue
        read_fd, write_fd = os.pipe()
        where = [] if number is None else [":%d" % number]
        xvfb = subprocess.Popen(
            ["Xvfb"] + where + ["-displayfd", str(write_fd)] + args,
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env, preexec_fn=_die_with_parent)
        os.close(write_fd)
        shown = _read_display(read_fd)
        if shown is not None:
            return xvfb, shown
        if xvfb.poll() is None:
            xvfb.kill()
        xvfb.wait()
        # Another server took the number between the look and the start.
    raise Failure("Xvfb did not start" + (
        "" if numbers is None else " on any free display of %d-%d" % (numbers[0], numbers[-1])))


# Screens that show why a test failed. They wait in a folder of their own
# and go to PALVO_E2E_ARTEFACTS only when the test fails (see main).
_shots = None


def keep(image, what):
    """Saves image for a failure's report; returns where it will be."""
    global _shots
    if image is None:
        return "(none)"
    if _shots is None:
        _shots = tempfile.mkdtemp(prefix="palvo-e2e-shots-")
    name = "failed-%s.png" % "".join(c if c.isalnum() else "-" for c in what)[:60]
    ppm = os.path.join(_shots, "shot.ppm")
    save_ppm(image, ppm)
    subprocess.run([imagemagick_convert(), ppm, os.path.join(_shots, name)], check=False)
    os.unlink(ppm)
    return os.path.join(_artefacts(), name)


def _artefacts():
    return os.environ.get("PALVO_E2E_ARTEFACTS", tempfile.gettempdir())


def _settle_shots(failed):
    global _shots
    if _shots is None:
        return
    if failed:
        os.makedirs(_artefacts(), exist_ok=True)
        for name in os.listdir(_shots):
            shutil.move(os.path.join(_shots, name), os.path.join(_artefacts(), name))
    shutil.rmtree(_shots, ignore_errors=True)
    _shots = None


class Game:
    """One running copy of the game and its window."""

    def __init__(self, session, proc):
        self.session = session
        self.proc = proc
        self.wid = None
        self.x = self.y = 0

    @property
    def pid(self):
        return self.proc.pid

    def find_window(self, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            check(self.proc.poll() is None,
                  "game exited with %s before its window showed" % self.proc.returncode)
            out = self.session.run(["xdotool", "search", "--all", "--onlyvisible",
                                    "--pid", str(self.pid), "--name", "^%s$" % TITLE],
                                   check=False)
            ids = out.split()
            if ids:
                self.wid = ids[0]
                self.update_geometry()
                return self.wid
            time.sleep(0.1)
        raise Failure("no visible window titled %r within %ds" % (TITLE, timeout))

    def window_info(self):
        info = {}
        for line in self.session.run(["xwininfo", "-id", self.wid]).splitlines():
            key, sep, value = line.strip().partition(":")
            if sep:
                info[key.strip()] = value.strip()
        return info

    def update_geometry(self):
        info = self.window_info()
        self.x = int(info["Absolute upper-left X"])
        self.y = int(info["Absolute upper-left Y"])
        return int(info["Width"]), int(info["Height"])

    def shot(self, save_as=None):
        """The window's client area as an 800 x 600 Image."""
        data = self.session.run_bytes(
            ["import", "-silent", "-window", "root", "-crop",
             "%dx%d+%d+%d" % (WIDTH, HEIGHT, self.x, self.y), "+repage",
             "-depth", "8", "ppm:-"])
        image = _parse_netpbm(data)
        check((image.width, image.height) == (WIDTH, HEIGHT),
              "screenshot is %dx%d" % (image.width, image.height))
        if save_as:
            save_ppm(image, save_as)
        return image

    def wait_for(self, what, predicate, timeout=8, interval=0.1):
        """Takes screenshots until predicate(shot) holds; returns that shot."""
        deadline = time.monotonic() + timeout
        shot = None
        while time.monotonic() < deadline:
            check(self.proc.poll() is None,
                  "game exited with %s while waiting for %s" % (self.proc.returncode, what))
            shot = self.shot()
            if predicate(shot):
                return shot
            time.sleep(interval)
        path = self.session.keep(shot, what)
        raise Failure("timed out waiting for %s (last screen: %s)" % (what, path))

    def key(self, name, hold=0.1):
        # Held across several frames: a bare tap is shorter than a frame.
        self.session.run(["xdotool", "keydown", name])
        time.sleep(hold)
        self.session.run(["xdotool", "keyup", name])

    def move(self, x, y):
        self.session.run(["xdotool", "mousemove", str(self.x + x), str(self.y + y)])

    def click(self, x, y):
        self.session.run(["xdotool", "mousemove", str(self.x + x), str(self.y + y),
                          "click", "1"])

    def press(self, x, y):
        self.session.run(["xdotool", "mousemove", str(self.x + x), str(self.y + y),
                          "mousedown", "1"])

    def release(self):
        self.session.run(["xdotool", "mouseup", "1"])

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("game still running %ds later" % timeout)

    def stderr_text(self):
        return self.proc.stderr.read().decode("utf-8", "replace") if self.proc.stderr else ""


class Session:
    """A private Xvfb display (and, if asked, openbox) for one test."""

    def __init__(self, wm=False, screen="1024x768x24", xvfb_args=()):
        self.screen = screen
        self.xvfb_args = list(xvfb_args)
        self.tmp = tempfile.mkdtemp(prefix="palvo-e2e-")
        self.runtime_dir = os.path.join(self.tmp, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        self.env = base_env(self.runtime_dir)
        self.procs = []
        try:
            self._start_x()
            if wm:
                self._start_openbox()
        except BaseException:
            self.close()
            raise

    def _start_x(self):
        xvfb, number = start_xvfb(["-screen", "0", self.screen, "-noreset", "-nolisten", "tcp"]
                                  + self.xvfb_args, self.env)
        self.procs.append(xvfb)
        self.env["DISPLAY"] = ":%d" % number
        # xdotool's first key makes its XTEST keyboard the core keyboard's
        # source, which clients hear of as a new keyboard map: openbox then
        # drops and takes again every key grab, a round trip each, and a key
        # sent meanwhile (the F4 of Alt+F4) goes to the window instead. A
        # person's keyboard has long been the source; ours is before any
        # client is there to hear of it.
        if have_tools("xdotool"):
            self.run(["xdotool", "key", "shift"])

    def _start_openbox(self):
        self.spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
            if "window id" in out:
                return
            time.sleep(0.1)
        raise Failure("openbox did not take the display")

    def run(self, argv, check=True, **kw):
        return self.run_bytes(argv, check=check, **kw).decode("utf-8", "replace")

    def run_bytes(self, argv, check=True, timeout=20, **kw):
        result = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=timeout, **kw)
        if check and result.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                                  result.stderr.decode(errors="replace")))
        return result.stdout

    def spawn(self, argv, env=None, **kw):
        proc = subprocess.Popen(argv, env=env or self.env, preexec_fn=_die_with_parent, **kw)
        self.procs.append(proc)
        return proc

    def start_game(self, binary, cwd, env=None, wait_window=True):
        proc = self.spawn([binary], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        game = Game(self, proc)
        if wait_window:
            game.find_window()
            # Without a window manager X gives keys to the window under the
            # pointer; park it on the window, on nothing clickable.
            game.move(WIDTH // 2, 5)
        return game

    def keep(self, image, what):
        """Saves image for a failure's report; returns where it will be."""
        return keep(image, what)

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(3)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


@contextlib.contextmanager
def session(wm=False, screen="1024x768x24", xvfb_args=()):
    s = Session(wm, screen, xvfb_args)
    try:
        yield s
    finally:
        s.close()


# --- What the screens look like ------------------------------------------------

class Assets:
    """The pictures as the game loads them from a sozai/ folder."""

    def __init__(self, folder):
        self.folder = folder

    def image(self, name):
        return load_png(os.path.join(self.folder, name))

    def puzzle(self, p):
        return self.image("puzzle%d.png" % (p + 1))

    def tiles(self, p):
        ox, oy, cw, ch = layout_of(p)
        pic = self.puzzle(p)
        return [pic.crop((t % 4) * cw, (t // 4) * ch, (t % 4 + 1) * cw, (t // 4 + 1) * ch)
                for t in range(16)]


def title_score(shot, assets):
    return min(match_fraction(shot, TITLE_POS[0], TITLE_POS[1], assets.image("title.png")),
               match_fraction(shot, START_BUTTON[0], START_BUTTON[1], assets.image("start.png")))


def select_score(shot, assets):
    scores = []
    for p in range(6):
        frame = assets.image("frame01.png" if is_portrait(p) else "frame02.png")
        fl, ft, fr, fb = FRAME_RECTS[p]
        if (frame.width, frame.height) == (fr - fl, fb - ft):
            # Drawn at its own size: exact, except where the picture covers it.
            pl, pt, pr, pb = PICTURE_RECTS[p]
            covered = [(x, y) for y in range(pt - ft, pb - ft) for x in range(pl - fl, pr - fl)]
            frame_only = _without(frame, covered)
            scores.append(match_fraction(shot, fl, ft, frame_only))
        scores.append(stretched_match_fraction(shot, PICTURE_RECTS[p], assets.puzzle(p), step=3))
    return min(scores)


def _without(image, points):
    """A copy of image with the given points made see-through (not judged)."""
    alpha = bytearray(image.alpha if image.alpha is not None else b"\xff" * (image.width * image.height))
    for x, y in points:
        if 0 <= x < image.width and 0 <= y < image.height:
            alpha[y * image.width + x] = 0
    return Image(image.width, image.height, image.rgb, bytes(alpha))


def result_score(shot, assets, name):
    return match_fraction(shot, RESULT_RECT[0], RESULT_RECT[1], assets.image(name))


def message_box(shot):
    """Bounding box of the white text in the result screens' message band."""
    pts = [(x, y) for y in range(MESSAGE_TOP - 10, MESSAGE_TOP + 30) for x in range(0, WIDTH, 1)
           if shot.px(x, y) == (255, 255, 255)]
    if not pts:
        return None
    xs = [x for x, _ in pts]
    ys = [y for _, y in pts]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def panel_score(shot, assets):
    """Side panel and hint button of the play screen, countdown box left out."""
    panel = assets.image("select2.png")
    cl, ct, cr, cb = COUNTDOWN_RECT
    hidden = [(x - PANEL_POS[0], y - PANEL_POS[1]) for y in range(ct, cb) for x in range(cl, cr)]
    hidden += [(x - PANEL_POS[0], y - PANEL_POS[1])
               for y in range(HINT_RECT[1], HINT_RECT[3]) for x in range(HINT_RECT[0], HINT_RECT[2])]
    scores = [match_fraction(shot, PANEL_POS[0], PANEL_POS[1], _without(panel, hidden))]
    hint = assets.image("hint.png")
    if (hint.width, hint.height) == (HINT_RECT[2] - HINT_RECT[0], HINT_RECT[3] - HINT_RECT[1]):
        scores.append(match_fraction(shot, HINT_RECT[0], HINT_RECT[1], hint))
    return min(scores)


def read_board(shot, assets, p):
    """The board as shown: cell -> tile number (15 for the gap), or None when
    a cell shows no tile and is not the one gap."""
    ox, oy, cw, ch = layout_of(p)
    tiles = assets.tiles(p)
    board = []
    for cell in range(16):
        x0, y0 = ox + (cell % 4) * cw, oy + (cell // 4) * ch
        shown = shot.crop(x0, y0, x0 + cw, y0 + ch).rgb
        found = [t for t in range(15) if tiles[t].rgb == shown]
        if found:
            board.append(found[0])
        elif uniform_colour(shot, (x0, y0, x0 + cw, y0 + ch), step=7) is not None:
            board.append(15)
        else:
            board.append(None)
    return board


def is_permutation(board):
    return board is not None and sorted(b for b in board if b is not None) == list(range(16))


def distinct_tiles(assets, p):
    tiles = assets.tiles(p)
    return len({t.rgb for t in tiles[:15]}) == 15


def readable_picture(assets, preference):
    """The first picture in preference whose tiles all differ, so that a
    screenshot of its board reads one way only."""
    candidates = [p for p in preference if distinct_tiles(assets, p)]
    check(candidates, "every picture has two identical tiles; cannot read a board")
    return candidates[0]


def play_until_clear(game, assets, p, solver, send, unit):
    """Plays picture p, already on screen, until the game-clear screen shows.
    The board is read from a screenshot, solver (solve_board) gives the cells
    to move, and send(board, cells) plays them and returns how many inputs
    it sent; unit names those inputs in the log. Returns the inputs sent."""
    def cleared(im):
        return result_score(im, assets, "gameclear1.png") > 0.99

    sent = 0
    for attempt in range(4):
        shot = game.wait_for(
            "a readable board", lambda im: cleared(im) or is_permutation(read_board(im, assets, p)))
        if cleared(shot):
            break
        board = read_board(shot, assets, p)
        started = time.monotonic()
        found = subprocess.run([solver] + [str(t) for t in board], stdout=subprocess.PIPE,
                               universal_newlines=True, timeout=60)
        check(found.returncode == 0, "no solution found for %s" % board)
        cells = [int(cell) for cell in found.stdout.split()]
        log("board %s: %d moves (found in %.1fs)" % (board, len(cells), time.monotonic() - started))
        sent += send(board, cells)
        try:
            game.wait_for("game-clear screen", cleared, timeout=3)
            break
        except Failure:
            # An input lost under load leaves a legal board: read it again.
            log("not solved after %d %s; reading the board again" % (sent, unit))
    else:
        raise Failure("puzzle not solved after %d %s" % (sent, unit))
    log("solved picture %d with %d %s" % (p + 1, sent, unit))
    return sent


# --- The cycling background as a frame clock --------------------------------

def _colour_phases():
    def step(v, falling, s, top):
        v += -s if falling else s
        if v >= top:
            falling = 1
        elif v <= 0:
            falling = 0
        return v, falling
    period = 64770   # lcm of the three components' periods (510, 254, 170)
    r = g = b = rf = gf = bf = 0
    phases = {}
    for k in range(period):
        phases.setdefault((r, g, b), []).append(k)
        r, rf = step(r, rf, 1, 255)
        g, gf = step(g, gf, 2, 254)
        b, bf = step(b, bf, 3, 255)
    return period, phases


_PERIOD, _PHASES = None, None


def frames_between(before, after):
    """Fewest frames that can lead from background colour before to after.
    Never more than the true count, so 'few frames passed' is safe to assert
    and can at worst miss a fault, never invent one."""
    global _PERIOD, _PHASES
    if _PHASES is None:
        _PERIOD, _PHASES = _colour_phases()
    a, b = _PHASES.get(before), _PHASES.get(after)
    check(a is not None and b is not None,
          "background colours %s / %s are not on the colour cycle" % (before, after))
    return min((y - x) % _PERIOD for x in a for y in b)


def install(s, cmake, build):
    """`cmake --install` of the build into a prefix of the session's own.
    The build's install_manifest.txt is left as it was: cmake writes it
    there whatever the prefix. Installs of tests side by side take turns."""
    prefix = os.path.join(s.tmp, "prefix")
    manifest = os.path.join(build, "install_manifest.txt")
    folder = os.open(build, os.O_RDONLY)
    try:
        fcntl.flock(folder, fcntl.LOCK_EX)
        try:
            with open(manifest, "rb") as f:
                before = f.read()
        except FileNotFoundError:
            before = None
        try:
            subprocess.run([cmake, "--install", build, "--prefix", prefix],
                           check=True, stdout=subprocess.DEVNULL)
        finally:
            if before is None:
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(manifest)
            else:
                with open(manifest, "wb") as f:
                    f.write(before)
    finally:
        os.close(folder)   # and with it the lock
    return prefix


def title_from_anywhere(s, binary, assets, env=None):
    """An installed game started from an empty folder shows the title from
    its installed assets, ends on Escape with 0 and writes nothing there."""
    empty = tempfile.mkdtemp(dir=s.tmp)
    game = s.start_game(binary, cwd=empty, env=env)
    game.wait_for("title from the installed assets", lambda im: title_score(im, assets) > 0.99)
    game.key("Escape")
    check(game.wait_exit() == 0, "installed game: exit status %s" % game.proc.returncode)
    check(os.listdir(empty) == [], "the game wrote into its working folder")


def background(game):
    """A pixel the title leaves to the cycling background."""
    return game.shot().px(2, 2)


def running(game, wait=0.5):
    """Whether the background still cycles: the game is not standing still."""
    before = background(game)
    time.sleep(wait)
    return background(game) != before


def main(test):
    """Runs test(), mapping failures to exit code 1. The screens kept on the
    way are left for a failed test only."""
    try:
        test()
    except Failure as e:
        _settle_shots(True)
        log("FAIL: %s" % e)
        sys.exit(1)
    except SystemExit as e:
        _settle_shots(e.code not in (None, 0, SKIP))
        raise
    except BaseException:
        _settle_shots(True)
        raise
    _settle_shots(False)
    log("PASS")
