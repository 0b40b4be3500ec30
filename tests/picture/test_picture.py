#!/usr/bin/python3
"""palvo-puzzle-picture on photos made here: the file the game gets (size,
true colour, no black, no extra chunks), which way up, which part, how it is
scaled, where it goes, and that a failed run changes nothing.

Usage: test_picture.py [TOOL]   (default: picture/palvo-puzzle-picture)
Runs with the system Python, the one whose Pillow the tool uses.
"""
import io
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-")
                       else os.path.join(HERE, "..", "..", "picture", "palvo-puzzle-picture"))

SIZES = {1: (400, 560), 2: (560, 400), 3: (560, 400),
         4: (400, 560), 5: (560, 400), 6: (560, 400)}

RED, GREEN, BLUE, YELLOW = (230, 20, 20), (20, 200, 20), (20, 20, 230), (230, 230, 20)


def png_chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, chunks = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.append((kind.decode("ascii"), data[pos + 8:pos + 8 + length]))
        pos += 12 + length
    return chunks


def png_chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def png_bytes(width, height, depth, colour_type, row, extra=b"", rows=None, idat=None):
    """A PNG written byte by byte, for what Pillow will not save: 16-bit
    transparency, and headers that claim more than the pixels hold: it
    holds `rows` copies of `row` (all `height` of them by default), or
    `idat` as its compressed data."""
    if idat is None:
        idat = zlib.compress((b"\0" + row) * (height if rows is None else rows))
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
            + extra + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b""))


# The start of a zlib stream, then bytes no decoder accepts.
BROKEN_ZLIB = b"\x78\x9c" + b"\xff" * 64


def with_chunks(png, chunk, count):
    """png with count copies of chunk before its first IDAT."""
    at = png.index(b"IDAT") - 4
    return png[:at] + chunk * count + png[at:]


def jpeg_of_scans(scans):
    """A progressive JPEG of 800 x 600 sent in `scans` scans: its last
    scan (with the Huffman table before it) said again and again."""
    buf = io.BytesIO()
    Image.new("RGB", (800, 600), YELLOW).save(buf, "JPEG", progressive=True, quality=90)
    data = buf.getvalue()
    last_table, last_scan = data.rindex(b"\xff\xc4"), data.rindex(b"\xff\xda")
    assert last_table < last_scan and data.count(b"\xff\xda") == 10
    return data[:-2] + data[last_table:-2] * (scans - 10) + data[-2:]


def near(colour, want, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


def marked_upright(w, h):
    """A photo as it should look: red along the top, green down the left,
    blue elsewhere. A mirror or turn shows in where red and green end up."""
    im = Image.new("RGB", (w, h), BLUE)
    im.paste(RED, (0, 0, w, h // 8))
    im.paste(GREEN, (0, h // 8, w // 8, h))
    return im


# How a camera stores a photo it tags with each EXIF orientation: the
# stored pixels are the upright picture put through the inverse of what the
# tag tells a viewer to do (2 mirror, 3 turn 180, 4 flip, 5 transpose,
# 6 turn 90 clockwise, 7 transverse, 8 turn 90 anticlockwise).
T = Image.Transpose
STORED_AS = {1: None, 2: T.FLIP_LEFT_RIGHT, 3: T.ROTATE_180, 4: T.FLIP_TOP_BOTTOM,
             5: T.TRANSPOSE, 6: T.ROTATE_90, 7: T.TRANSVERSE, 8: T.ROTATE_270}


def jpeg_with_orientation(path, upright, orientation):
    stored = upright if STORED_AS[orientation] is None else upright.transpose(STORED_AS[orientation])
    exif = Image.Exif()
    exif[0x0112] = orientation
    stored.save(path, "JPEG", quality=95, exif=exif.tobytes())


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="palvo-picture-test-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.home = os.path.join(self.tmp, "home")
        os.mkdir(self.home)
        self.data = os.path.join(self.tmp, "data")
        self.folder = os.path.join(self.data, "palvo-puzzle", "sozai")
        self.env = {k: v for k, v in os.environ.items() if k not in ("XDG_DATA_HOME",)}
        self.env.update(HOME=self.home, XDG_DATA_HOME=self.data)

    def run_tool(self, *args, env=None):
        return subprocess.run([TOOL, *args], env=env or self.env, cwd=self.tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              universal_newlines=True, timeout=60)

    def run_bytes(self, *args, env=None):
        """Like run_tool, with the output kept as bytes."""
        return subprocess.run([TOOL, *args], env=env or self.env, cwd=self.tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def make(self, photo, slot, *extra):
        r = self.run_tool(photo, str(slot), *extra)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        return os.path.join(self.folder, "puzzle%d.png" % slot)

    def photo(self, name, image, **save):
        path = os.path.join(self.tmp, name)
        image.save(path, **save)
        return path

    def file(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def folder_state(self):
        """Every file under the temporary tree with its bytes."""
        state = {}
        for root, _, files in os.walk(self.tmp):
            for f in files:
                p = os.path.join(root, f)
                if os.path.islink(p) or not os.path.isfile(p):
                    state[p] = None
                else:
                    with open(p, "rb") as fh:
                        state[p] = fh.read()
        return state


class MakesWhatTheGameReads(ToolCase):
    def test_every_slot_gets_an_rgb_png_of_its_size_with_nothing_the_game_would_key(self):
        # A photo with a colour profile and EXIF of its own: neither may
        # reach the picture, nor a transparency chunk.
        source = Image.linear_gradient("L").resize((1600, 1200)).convert("RGB")
        try:
            from PIL import ImageCms
            icc = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
        except ImportError:
            icc = None
        photo = self.photo("photo.jpg", source, quality=90, icc_profile=icc,
                           exif=Image.Exif().tobytes())
        for slot, (w, h) in SIZES.items():
            with self.subTest(slot=slot):
                out = self.make(photo, slot)
                chunks = png_chunks(out)
                kinds = [k for k, _ in chunks]
                self.assertEqual(kinds[0], "IHDR")
                width, height, depth, colour_type = struct.unpack(">IIBB", chunks[0][1][:10])
                self.assertEqual((width, height, depth, colour_type), (w, h, 8, 2))
                self.assertEqual(set(kinds) - {"IHDR", "IDAT", "IEND"}, set(),
                                 "extra chunks the game's loader may act on")
                self.assertEqual(stat.S_IMODE(os.stat(out).st_mode) & 0o044, 0o044,
                                 "picture not readable like an ordinary file")
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["puzzle%d.png" % n for n in range(1, 7)])

    def test_exif_orientation_turns_the_photo_upright(self):
        # Upright the photo has exactly the portrait slot's shape; stored
        # sideways it would be cropped to a different part if ignored.
        upright = marked_upright(800, 1120)
        for orientation in STORED_AS:
            with self.subTest(orientation=orientation):
                photo = os.path.join(self.tmp, "o%d.jpg" % orientation)
                jpeg_with_orientation(photo, upright, orientation)
                with Image.open(self.make(photo, 1)) as out:
                    w, h = out.size
                    self.assertTrue(near(out.getpixel((w // 2, 10)), RED), "top is not red")
                    self.assertTrue(near(out.getpixel((10, h // 2)), GREEN), "left is not green")
                    self.assertTrue(near(out.getpixel((w - 10, h // 2)), BLUE), "right is not blue")
                    self.assertTrue(near(out.getpixel((w // 2, h - 10)), BLUE), "bottom is not blue")

    def test_the_slots_shape_is_cut_from_the_centre(self):
        # Three bands across the long side; only the middle one fits the slot.
        cases = [  # slot, photo size, bands vertical (side by side)?
            (3, (1680, 400), True), (3, (560, 1200), False),
            (1, (1200, 560), True), (1, (400, 1680), False),
            (2, (1000, 1000), False), (4, (1000, 1000), True),
        ]
        for slot, (pw, ph), side_by_side in cases:
            with self.subTest(slot=slot, photo=(pw, ph)):
                im = Image.new("RGB", (pw, ph), RED)
                tw, th = SIZES[slot]
                if side_by_side:
                    cw = round(ph * tw / th)
                    im.paste(GREEN, ((pw - cw) // 2, 0, (pw + cw) // 2, ph))
                else:
                    ch = round(pw * th / tw)
                    im.paste(GREEN, (0, (ph - ch) // 2, pw, (ph + ch) // 2))
                with Image.open(self.make(self.photo("bands.png", im), slot)) as out:
                    w, h = out.size
                    for x, y in ((3, 3), (w - 4, h - 4), (w // 2, 3), (3, h // 2),
                                 (w - 4, h // 2), (w // 2, h - 4), (w // 2, h // 2)):
                        self.assertTrue(near(out.getpixel((x, y)), GREEN, 60),
                                        "%s at %d,%d" % (out.getpixel((x, y)), x, y))

    def test_scaling_averages_instead_of_picking_pixels(self):
        # A one-pixel checkerboard shrunk by two: a filter gives even grey,
        # nearest-neighbour all black or all white.
        board = Image.new("L", (1120, 800))
        board.putdata([255 * ((x + y) % 2) for y in range(800) for x in range(1120)])
        with Image.open(self.make(self.photo("checks.png", board.convert("RGB")), 3)) as out:
            lo, hi = out.convert("L").getextrema()
            self.assertGreaterEqual(lo, 100)
            self.assertLessEqual(hi, 155)

    def test_pure_black_is_lifted_and_nothing_else_changes(self):
        cases = [  # photo mode, colour in, colour out
            ("RGB", (0, 0, 0), (0, 0, 1)),
            ("RGB", (0, 0, 1), (0, 0, 1)),
            ("RGB", (1, 0, 0), (1, 0, 0)),
            ("RGB", (200, 100, 50), (200, 100, 50)),
            ("L", 0, (0, 0, 1)),
            ("RGBA", (0, 0, 0, 255), (0, 0, 1)),
            # Transparent parts lie on white, the tiles being drawn opaque.
            ("RGBA", (0, 0, 0, 0), (255, 255, 255)),
        ]
        for mode, colour, want in cases:
            with self.subTest(mode=mode, colour=colour):
                photo = self.photo("flat.png", Image.new(mode, (560, 400), colour))
                with Image.open(self.make(photo, 2)) as out:
                    self.assertEqual(out.getcolors(), [(560 * 400, want)])

    def test_black_inside_a_photo_is_lifted_exactly_there(self):
        im = Image.new("RGB", (1120, 800), (90, 140, 200))
        im.paste((0, 0, 0), (300, 200, 800, 600))
        photo = self.photo("black.webp", im, lossless=True)
        with Image.open(self.make(photo, 5)) as out:
            colours = dict((c, n) for n, c in out.getcolors(1 << 20))
            self.assertNotIn((0, 0, 0), colours)
            self.assertGreater(colours.get((0, 0, 1), 0), 200 * 180)
            self.assertEqual(out.getpixel((280, 200)), (0, 0, 1))
            self.assertEqual(out.getpixel((20, 20)), (90, 140, 200))

    def test_webp_16_bit_grey_png_and_progressive_jpeg_are_read(self):
        cases = [  # name, the photo (or its bytes), how it is saved, its colour out
            ("photo.webp", Image.new("RGB", (1200, 900), YELLOW), {"quality": 90}, YELLOW),
            ("grey16.png", Image.new("I;16", (1200, 900), 0x8000), {}, (128, 128, 128)),
            ("100 scans.jpg", jpeg_of_scans(100), None, YELLOW),   # the most that is read
        ]
        for name, im, save, want in cases:
            with self.subTest(name=name):
                photo = self.file(name, im) if save is None else self.photo(name, im, **save)
                with Image.open(self.make(photo, 6)) as out:
                    self.assertEqual(out.size, (560, 400))
                    self.assertTrue(near(out.getpixel((280, 200)), want, 8), out.getpixel((280, 200)))

    def test_transparent_16_bit_pngs_lie_on_white(self):
        # Three bands: transparent, then the grey just above the transparent
        # one (opaque: 16-bit keys match exactly), then mid grey. Pillow
        # reads a 16-bit transparent colour as 16-bit numbers, which 8-bit
        # pixels never equal.
        key_grey, key_rgb = struct.pack(">H", 0x1234), struct.pack(">HHH", 0x1234, 0x5678, 0x9ABC)
        mid_grey, mid_rgb = struct.pack(">H", 0x8000), struct.pack(">HHH", 0x8000, 0x8000, 0x8000)
        white, dark, mid = (255, 255, 255), (18, 18, 18), (128, 128, 128)
        cases = [  # name, colour type, tRNS, the bands' pixels, their colours out
            ("grey + tRNS", 0, key_grey, (key_grey, struct.pack(">H", 0x1235), mid_grey),
             (white, dark, mid)),
            ("RGB + tRNS", 2, key_rgb, (key_rgb, mid_rgb, mid_rgb), (white, mid, mid)),
            ("grey + alpha", 4, None,
             (struct.pack(">HH", 0x1234, 0), struct.pack(">HH", 0, 0x8000),
              struct.pack(">HH", 0x8000, 0xFFFF)), (white, mid, mid)),
        ]
        for name, colour_type, trns, bands, want in cases:
            with self.subTest(name=name):
                # 840 x 600 has slot 3's shape: the bands are a third of the
                # picture each.
                photo = self.file("16.png", png_bytes(
                    840, 600, 16, colour_type, b"".join(b * 280 for b in bands),
                    extra=png_chunk(b"tRNS", trns) if trns else b""))
                with Image.open(self.make(photo, 3)) as out:
                    got = [out.getpixel((x, 200)) for x in (93, 280, 467)]
                    for g, w in zip(got, want):
                        self.assertTrue(near(g, w, 2), got)

    def test_damaged_exif_gives_no_raw_warning(self):
        # Its entry list claims three entries and the block ends after the
        # first or before it. Pillow warns either way; the player needs to
        # hear only when the photo may be the wrong way up.
        stored = marked_upright(800, 1120).transpose(STORED_AS[6])
        buf = io.BytesIO()
        stored.save(buf, "JPEG", quality=95)
        orientation_6 = struct.pack("<HHI4s", 0x0112, 3, 1, struct.pack("<H", 6) + b"\0\0")
        head = b"Exif\0\0II*\0" + struct.pack("<IH", 8, 3)
        cases = [  # the EXIF block, lines on stderr, turned upright?
            (head + orientation_6, 0, True),
            (head, 1, False),
            (head[:10], 1, False),   # ends in the TIFF header: Pillow cannot even open it
        ]
        for exif, lines, turned in cases:
            with self.subTest(exif=exif):
                app1 = b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif
                photo = self.file("cut-exif.jpg", buf.getvalue()[:2] + app1 + buf.getvalue()[2:])
                r = self.run_tool(photo, "1")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), lines, r.stderr)
                if lines:
                    self.assertRegex(r.stderr, r"^palvo-puzzle-picture: warning: .*orientation")
                with Image.open(os.path.join(self.folder, "puzzle1.png")) as out:
                    top = out.getpixel((out.width // 2, 10))
                    self.assertEqual(near(top, RED), turned, top)


class TooSmall(ToolCase):
    def test_up_to_twice_is_fine_more_needs_force(self):
        cases = [  # photo size for landscape slot 3, accepted without --force?
            ((280, 200), True), ((279, 200), False), ((280, 199), False),
            ((2000, 199), False), ((100, 100), False),
        ]
        for size, fine in cases:
            with self.subTest(size=size):
                photo = self.photo("small.png", Image.new("RGB", size, YELLOW))
                r = self.run_tool(photo, "3")
                if fine:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    continue
                self.assertEqual(r.returncode, 1)
                self.assertIn("too small", r.stderr)
                self.assertIn("--force", r.stderr)
                with Image.open(self.make(photo, 3, "--force")) as out:
                    self.assertEqual(out.size, (560, 400))
                    self.assertTrue(near(out.getpixel((280, 200)), YELLOW, 2))
                os.unlink(os.path.join(self.folder, "puzzle3.png"))


class Errors(ToolCase):
    def setUp(self):
        super().setUp()
        # A picture of the player's already there: an error must leave it.
        self.make(self.photo("good.png", Image.new("RGB", (560, 400), YELLOW)), 3)

    def test_errors_say_what_is_wrong_and_change_nothing(self):
        not_image = os.path.join(self.tmp, "notes.jpg")
        with open(not_image, "w") as f:
            f.write("not a picture\n" * 100)
        buf = io.BytesIO()
        Image.new("RGB", (1200, 900), RED).save(buf, "PNG", compress_level=1)
        cut = os.path.join(self.tmp, "cut.png")
        with open(cut, "wb") as f:
            f.write(buf.getvalue()[:len(buf.getvalue()) // 2])
        gif = self.photo("anim.gif", Image.new("RGB", (1200, 900), RED))
        dangling = os.path.join(self.tmp, "gone.jpg")
        os.symlink(os.path.join(self.tmp, "nowhere.jpg"), dangling)
        tiny = self.photo("tiny.jpg", Image.new("RGB", (40, 30), RED))
        good = os.path.join(self.tmp, "good.png")
        fifo = os.path.join(self.tmp, "photo.jpg")
        os.mkfifo(fifo)   # opened plainly, it waits for a writer forever
        # Headers claiming more pixels than the few bytes behind them hold:
        # decoding them first would take the claimed memory.
        huge, over, at_cap = [self.file(name, png_bytes(w, h, 8, 0, b"", idat=BROKEN_ZLIB))
                              for name, w, h in (("huge.png", 13000, 13000),
                                                 ("over.png", 8001, 6250),
                                                 ("at-cap.png", 8000, 6250))]
        # Under the pixel cap, but converting them would take a gigabyte.
        rgba16, la8, grey16 = [self.file(name, png_bytes(7070, 7070, depth, kind, b"", idat=BROKEN_ZLIB))
                               for name, depth, kind in (("rgba16.png", 16, 6), ("la8.png", 8, 4),
                                                         ("grey16.png", 16, 0))]
        scans = self.file("scans.jpg", jpeg_of_scans(101))
        # Unreadable even for root: a folder and a dangling link.
        cases = [  # args, exit status, words the message must hold
            ([self.tmp, "3"], 1, ["cannot read", self.tmp]),
            ([dangling, "3"], 1, ["cannot read", dangling]),
            ([os.path.join(self.tmp, "missing.jpg"), "3"], 1, ["cannot read"]),
            ([not_image, "3"], 1, ["not a JPEG, PNG or WebP image"]),
            ([gif, "3"], 1, ["not a JPEG, PNG or WebP image"]),
            ([cut, "3"], 1, ["damaged"]),
            ([tiny, "3"], 1, ["too small", "--force"]),
            ([fifo, "3"], 1, ["cannot read", fifo, "not a regular file"]),
            ([huge, "3"], 1, ["too large", "50 megapixels"]),
            ([over, "3"], 1, ["too large", "8001 x 6250", "50 megapixels"]),
            ([at_cap, "3"], 1, ["damaged"]),   # not refused for its size
            ([rgba16, "3"], 1, ["too large", "7070 x 7070 pixels with transparency", "999 MB"]),
            ([la8, "3"], 1, ["too large", "with transparency", "400 MB"]),
            ([grey16, "3"], 1, ["too large", "of 16-bit grey", "599 MB"]),
            ([scans, "3"], 1, ["more than 100 scans"]),
            ([good, "0"], 2, ["slot must be a number from 1 to 6"]),
            ([good, "7"], 2, ["slot must be a number from 1 to 6"]),
            ([good, "x"], 2, ["slot must be a number from 1 to 6"]),
            ([good, "\u0663"], 2, ["slot must be a number from 1 to 6"]),  # Arabic-Indic 3
            ([good], 2, ["slot"]),
            ([], 2, ["PHOTO SLOT"]),
            ([good, "3", "4"], 2, ["unrecognized"]),
            ([good, "3", "--bogus"], 2, ["--bogus"]),
            (["--restore", "9"], 2, ["slot must be"]),
            (["--restore"], 2, ["--restore"]),
            (["--list", "3"], 2, ["--list"]),
            (["--force", "--restore", "3"], 2, ["--force"]),
            ([good, "3", "--restore", "3"], 2, ["either"]),
        ]
        for args, status, words in cases:
            with self.subTest(args=args):
                before = self.folder_state()
                r = self.run_tool(*args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(r.stdout, "")
                for w in words:
                    self.assertIn(w, r.stderr)
                self.assertTrue(r.stderr.startswith("palvo-puzzle-picture: "), r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                if status == 1:
                    self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertEqual(self.folder_state(), before)

    def test_a_failed_write_leaves_no_temporary_file(self):
        # The target's name taken by a folder: the rename fails after the
        # whole picture was written beside it.
        os.unlink(os.path.join(self.folder, "puzzle3.png"))
        os.mkdir(os.path.join(self.folder, "puzzle3.png"))
        before = self.folder_state()
        r = self.run_tool(os.path.join(self.tmp, "good.png"), "3")
        self.assertEqual(r.returncode, 1)
        self.assertIn("cannot write", r.stderr)
        self.assertEqual(sorted(os.listdir(self.folder)), ["puzzle3.png"])
        self.assertEqual(self.folder_state(), before)

    def test_nothing_is_made_when_the_photo_fails_first(self):
        shutil.rmtree(self.data)
        r = self.run_tool(os.path.join(self.tmp, "missing.png"), "2")
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(self.data), "folder made for a picture never written")


class Folders(ToolCase):
    def test_xdg_data_home_if_absolute_else_home(self):
        under_home = os.path.join(self.home, ".local", "share", "palvo-puzzle", "sozai")
        cases = [  # XDG_DATA_HOME (None: unset), folder the picture lands in
            (self.data, self.folder),
            (None, under_home),
            ("", under_home),
            ("relative/data", under_home),
        ]
        photo = self.photo("p.png", Image.new("RGB", (560, 400), YELLOW))
        for xdg, folder in cases:
            with self.subTest(XDG_DATA_HOME=xdg):
                env = dict(self.env)
                env.pop("XDG_DATA_HOME")
                if xdg is not None:
                    env["XDG_DATA_HOME"] = xdg
                r = self.run_tool(photo, "5", env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                target = os.path.join(folder, "puzzle5.png")
                self.assertTrue(os.path.isfile(target), r.stdout)
                self.assertIn(target, r.stdout)
                os.unlink(target)
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "relative")))

    def test_without_an_absolute_home_the_passwd_entry_is_used(self):
        # Run with getpwuid answering `home` ("-": no entry at all), as the
        # game falls back on it when HOME is unset, empty or relative.
        launcher = ("import pwd, runpy, sys\n"
                    "home, tool = sys.argv[1:3]\n"
                    "def getpwuid(uid):\n"
                    "    if home == '-':\n"
                    "        raise KeyError(uid)\n"
                    "    return pwd.struct_passwd(('player', 'x', uid, 0, '', home, '/bin/sh'))\n"
                    "pwd.getpwuid = getpwuid\n"
                    "sys.argv = [tool] + sys.argv[3:]\n"
                    "runpy.run_path(tool, run_name='__main__')\n")
        passwd_home = os.path.join(self.tmp, "passwd-home")
        cases = [  # HOME (None: unset), passwd's home, home used (None: none)
            ("", passwd_home, passwd_home),
            ("relative/home", passwd_home, passwd_home),
            (None, passwd_home, passwd_home),
            (self.home, passwd_home, self.home),
            ("", "relative", None),
            ("", "", None),
            (None, "-", None),
        ]
        for home, entry, used in cases:
            with self.subTest(HOME=home, passwd=entry):
                env = {k: v for k, v in self.env.items() if k not in ("HOME", "XDG_DATA_HOME")}
                if home is not None:
                    env["HOME"] = home
                if used:
                    folder = os.path.join(used, ".local", "share", "palvo-puzzle", "sozai")
                    os.makedirs(folder, exist_ok=True)
                    Image.new("RGB", (560, 400), YELLOW).save(os.path.join(folder, "puzzle5.png"))
                r = subprocess.run([sys.executable, "-c", launcher, entry, TOOL, "--list"], env=env,
                                   cwd=self.tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   universal_newlines=True, timeout=60)
                if used:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertIn("yours, " + os.path.join(folder, "puzzle5.png"),
                                  r.stdout.splitlines()[4])
                    shutil.rmtree(os.path.join(used, ".local"))
                else:
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stdout, "")
                    self.assertRegex(r.stderr, r"^palvo-puzzle-picture: .*home folder.*\n$")

    def test_list_says_when_yours_will_not_load(self):
        # The game's rules: a regular file of at most 16 MiB, a PNG of at
        # most 2048 a side and 2048 x 1600 in all, every tile's top-left
        # corner inside it, decoding whole (libpng checks what Pillow does
        # not: the chunks' CRCs and the IEND).
        def png_of(size, mode="RGB"):
            buf = io.BytesIO()
            Image.new(mode, size, 200).save(buf, "PNG", compress_level=1)
            return buf.getvalue()

        good = png_of((560, 400))
        idat = good.index(b"IDAT")
        crc_at = idat + 4 + struct.unpack(">I", good[idat - 4:idat])[0]
        crc_broken = good[:crc_at] + bytes([good[crc_at] ^ 1]) + good[crc_at + 1:]
        garbage = png_bytes(560, 400, 8, 2, b"", idat=BROKEN_ZLIB)
        # A whole zlib stream holding a tenth of the rows: Pillow fills in
        # the rest, libpng refuses it.
        short = png_bytes(560, 400, 8, 2, bytes(560 * 3), rows=40)
        jpeg = io.BytesIO()
        Image.new("RGB", (560, 400)).save(jpeg, "JPEG")
        elsewhere = self.file("elsewhere.png", good)
        # Files small on disk that inflate to far more: the game passes over
        # text and profiles unread and stops at the last row, so it loads
        # them, but refuses image data past what the rows can need.
        text = zlib.compress(bytes(2 << 20), 9)
        profile = (struct.pack(">I", 4 << 20) + b"\0" * 4 + b"\x02\x10\0\0mntrRGB XYZ " + b"\0" * 12
                   + b"acsp" + b"\0" * 28 + bytes.fromhex("0000f6d6000100000000d32d") + bytes(4 << 20))[:4 << 20]
        rows = (b"\0" + bytes(560 * 3)) * 400
        trailing = png_bytes(560, 400, 8, 2, b"", idat=zlib.compress(rows + bytes(64 << 20), 9))
        too_much = png_bytes(560, 400, 8, 2, b"", idat=zlib.compress(rows + os.urandom(1 << 20), 9))
        will_not_load = "yours, but it will not load (%s"
        tiles_differ = "yours, but its tiles will not match the picture (%s"
        cases = [  # slot, the file (bytes, or made at the path), what its line says
            (3, good, None),   # None: "yours, " and the path
            (3, good + bytes((16 << 20) - len(good)), None),
            (3, good + bytes((16 << 20) + 1 - len(good)), will_not_load % "too large"),
            (3, png_bytes(2049, 400, 8, 0, b"", rows=0), will_not_load % "too large"),
            (3, png_bytes(2048, 1601, 8, 0, b"", rows=0), will_not_load % "too large"),
            (3, png_of((2048, 1600)), tiles_differ % "2048 x 1600"),
            (3, png_of((421, 301)), tiles_differ % "421 x 301"),
            (3, png_of((420, 400)), will_not_load % "wrong size for its tiles"),
            (3, png_of((560, 300)), will_not_load % "wrong size for its tiles"),
            (1, png_of((301, 421)), tiles_differ % "301 x 421"),
            (1, png_of((560, 400)), will_not_load % "wrong size for its tiles"),
            (3, png_of((560, 400), "L"), None),
            (3, jpeg.getvalue(), will_not_load % "not a PNG"),
            (3, b"", will_not_load % "not a PNG"),
            (3, good[:len(good) // 2], will_not_load % "damaged PNG"),
            (3, good[:good.index(b"IEND") - 4], will_not_load % "damaged PNG"),
            (3, crc_broken, will_not_load % "damaged PNG"),
            (3, garbage, will_not_load % "damaged PNG"),
            (3, short, will_not_load % "damaged PNG"),
            (3, os.mkfifo, will_not_load % "not a regular file"),
            (3, os.mkdir, will_not_load % "not a regular file"),
            (3, lambda path: os.symlink(elsewhere + ".gone", path), will_not_load % "not found"),
            (3, lambda path: os.symlink(elsewhere, path), None),
            (3, lambda path: os.symlink("/proc/self/mem", path), will_not_load % "cannot be read"),
            (3, with_chunks(good, png_chunk(b"zTXt", b"Comment\0\0" + text), 16), None),
            (3, with_chunks(good, png_chunk(b"iTXt", b"Comment\0\1\0\0\0" + text), 16), None),
            (3, with_chunks(good, png_chunk(b"iCCP", b"icc\0\0" + zlib.compress(profile, 9)), 1), None),
            (3, trailing, None),
            (3, too_much, will_not_load % "damaged PNG"),
        ]
        os.makedirs(self.folder)
        for case, (slot, data, says) in enumerate(cases):
            path = os.path.join(self.folder, "puzzle%d.png" % slot)
            with self.subTest(case=case, says=says):
                if os.path.isdir(path) and not os.path.islink(path):
                    os.rmdir(path)
                elif os.path.lexists(path):
                    os.unlink(path)
                if isinstance(data, bytes):
                    with open(path, "wb") as f:
                        f.write(data)
                else:
                    data(path)
                r = self.run_tool("--list")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, "")
                line = r.stdout.splitlines()[slot - 1]
                self.assertTrue(line.endswith(path), line)
                if says is None:
                    self.assertTrue(line.endswith("yours, " + path), line)
                else:
                    self.assertIn(says, line)

    def test_list_and_restore(self):
        photo = self.photo("p.png", Image.new("RGB", (560, 560), YELLOW))
        self.make(photo, 1)
        self.make(photo, 3)
        os.makedirs(self.folder, exist_ok=True)
        Image.new("RGB", (10, 10)).save(os.path.join(self.folder, "puzzle6.png"))

        def listed():
            r = self.run_tool("--list")
            self.assertEqual(r.returncode, 0, r.stderr)
            lines = r.stdout.splitlines()
            self.assertEqual(len(lines), 6, r.stdout)
            return lines

        lines = listed()
        for slot, line in enumerate(lines, 1):
            self.assertTrue(line.startswith("slot %d " % slot), line)
            path = os.path.join(self.folder, "puzzle%d.png" % slot)
            if slot in (1, 3):
                self.assertIn("yours, " + path, line)
            elif slot == 6:
                self.assertIn("yours, but it will not load", line)
                self.assertIn("10 x 10", line)
            else:
                self.assertIn("game's own", line)
                self.assertNotIn(path, line)

        r = self.run_tool("--restore", "3")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.folder)), ["puzzle1.png", "puzzle6.png"])
        self.assertIn("game's own", listed()[2])
        self.assertIn("yours", listed()[0])
        r = self.run_tool("--restore", "3")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("already", r.stdout)


class Output(ToolCase):
    def test_a_reader_that_went_away_gets_no_traceback(self):
        # As `--list | head -0` or `--help | head -0`: the pipe's reading end
        # is closed before anything is written.
        for args in (["--list"], ["--help"]):
            with self.subTest(args=args):
                read, write = os.pipe()
                os.close(read)
                try:
                    r = subprocess.run([TOOL, *args], env=self.env, cwd=self.tmp, stdout=write,
                                       stderr=subprocess.PIPE, timeout=60)
                finally:
                    os.close(write)
                self.assertEqual(r.stderr, b"")
                self.assertEqual(r.returncode, -signal.SIGPIPE)

    def test_a_full_disk_gets_one_line(self):
        photo = self.photo("p.png", Image.new("RGB", (560, 400), YELLOW))
        for args in (["--list"], ["--help"], ["--restore", "3"], [photo, "3"]):
            with self.subTest(args=args):
                with open("/dev/full", "w") as full:
                    r = subprocess.run([TOOL, *args], env=self.env, cwd=self.tmp, stdout=full,
                                       stderr=subprocess.PIPE, universal_newlines=True, timeout=60)
                self.assertEqual(r.stderr, "palvo-puzzle-picture: cannot write the output: "
                                           "No space left on device\n")
                self.assertEqual(r.returncode, 1)

    def test_control_characters_in_names_are_shown_escaped(self):
        # ESC, newline, DEL, tab, another C0, a C1 (CSI), a byte that is not
        # UTF-8; é stays as it is.
        odd = "a\x1b[31m\nb\x7f\t\x01\x9bé" + os.fsdecode(b"\xff")
        shown = "a\\033[31m\\nb\\177\\t\\001\\233é\\377"
        folder = os.path.join(self.tmp, odd)
        env = dict(self.env, XDG_DATA_HOME=folder)
        blocked = dict(self.env, XDG_DATA_HOME=os.path.join(self.file(odd + ".file", b""), "x"))
        good = self.photo(odd + ".png", Image.new("RGB", (560, 400), YELLOW))
        not_image = self.file(odd + ".jpg", b"not a picture\n")
        tiny = self.photo(odd + "-tiny.png", Image.new("RGB", (40, 30), YELLOW))
        cases = [  # args, environment
            ([good, "3"], env),                    # made: the folder
            (["--list"], env),                     # yours: the folder
            (["--restore", "3"], env),             # removed: the folder
            ([not_image, "3"], env),               # the photo's name in errors
            ([tiny, "3"], env),
            ([good + ".missing", "3"], env),
            ([good, "3"], blocked),                # the folder cannot be made
            ([good, odd], env),                    # a slot that is no slot
            ([good, "3", "--" + odd], env),        # an unknown option
        ]
        for args, environment in cases:
            with self.subTest(args=args, XDG_DATA_HOME=environment["XDG_DATA_HOME"]):
                r = self.run_bytes(*args, env=environment)
                for stream in (r.stdout, r.stderr):
                    text = stream.decode("utf-8")   # and so nothing raw of the odd byte
                    for ch in text.replace("\n", ""):
                        self.assertFalse(ord(ch) < 0x20 or 0x7f <= ord(ch) < 0xa0,
                                         "%r in %r" % (ch, text))
                self.assertIn(shown, (r.stdout + r.stderr).decode("utf-8"))
                self.assertNotIn(b"Traceback", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
