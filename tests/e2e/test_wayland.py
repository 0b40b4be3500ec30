#!/usr/bin/env python3
"""The game as a native Wayland client, under weston running on a private
Xvfb display (its x11 backend: the headless one offers no seat, and SDL
fails to start there).

- With WAYLAND_DISPLAY set the game opens a Wayland window (no X window of
  its own exists), shows the title, takes a click on START, shows the
  pictures, slides a tile and ends with 0 on Escape, all through weston.
- A second copy ends with 255 there too, though weston offers no way to
  bring the running copy forward (no xdg-activation-v1).
- SDL_VIDEODRIVER=x11 still wins over WAYLAND_DISPLAY.
- A WAYLAND_DISPLAY with no compositor behind it falls back to X11.
- At weston's output scale 2 libdecor's title bar spans the whole window,
  close button and all, before the pointer ever comes near it: both when
  the window opens at its own size and when it is fitted smaller first.

weston places windows itself, so the game's picture is looked for inside
weston's output window. weston's x11 backend gives its clients no pointer
events for an X pointer that was inside its window before it started: the
pointer is brought in from outside, as a person's would be, and a press
waits until the game's cursor shows where it is.

Usage: test_wayland.py GAME_BINARY SOURCE_DIR
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403
from palvo_e2e import _parse_netpbm  # noqa: E402

SOCKET = "palvo-wayland"
OUTPUT = (1024, 768)     # weston's output window, in X pixels


def x_windows_of(s, pid):
    return s.run(["xdotool", "search", "--all", "--pid", str(pid)], check=False).split()


def outside(s):
    """The X screen's far corner, where weston's window (at 0, 0) is not."""
    width, height = (int(v) for v in s.screen.split("x")[:2])
    return width - 1, height - 1


def start_weston(s, scale=1, size=OUTPUT):
    # weston keeps the pointer where it last saw it, leaving or not: had its
    # window mapped under it, the game's cursor would show there.
    corner = outside(s)
    s.run(["xdotool", "mousemove", str(corner[0]), str(corner[1])])
    s.spawn(["weston", "--backend=x11-backend.so", "--use-pixman", "--socket=" + SOCKET,
             "--width=%d" % (size[0] // scale), "--height=%d" % (size[1] // scale),
             "--scale=%d" % scale, "--idle-time=0"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        # Its title is set only as _NET_WM_NAME, which xdotool does not search.
        ids = [line.split()[0] for line in
               s.run(["xwininfo", "-root", "-children"], check=False).splitlines()
               if '"Weston Compositor' in line]
        if ids and os.path.exists(os.path.join(s.runtime_dir, SOCKET)):
            info = s.run(["xwininfo", "-id", ids[0]])
            x = int(info.split("Absolute upper-left X:")[1].split()[0])
            y = int(info.split("Absolute upper-left Y:")[1].split()[0])
            check(not (x <= corner[0] < x + size[0] and y <= corner[1] < y + size[1]),
                  "weston's window at %d,%d covers the X screen's corner" % (x, y))
            return x, y
        time.sleep(0.1)
    raise Failure("weston did not start on the X display")


# libdecor's title bar (its cairo plugin), focused and not, and the light
# strokes of its buttons' symbols.
BAR_COLOURS = ((8, 7, 6), (48, 48, 48))
BAR_HEIGHT, BUTTON_WIDTH = 24, 32


def title_bar(output, scale):
    """The client area's top row under libdecor's title bar as (left, top,
    right), and how the bar above it looks: the share of that top row's
    width its bottom row covers, how far right it reaches, the rows between
    bar and client, and the light pixels where the close button belongs.
    None where no bar shows."""
    rows = [y for y in range(output.height)
            if 4 * sum(1 for x in range(0, output.width, 4) if output.px(x, y) in BAR_COLOURS)
            >= 100 * scale]
    if not rows:
        return None
    last = rows[-1]
    # The client's first row: the game's background, one colour over most
    # of its width (the title screen has nothing else at its top).
    for top in range(last + 1, min(output.height, last + 1 + BAR_HEIGHT * scale)):
        run_start, longest = 0, (0, -1)
        for x in range(1, output.width + 1):
            if x == output.width or output.px(x, top) != output.px(run_start, top):
                if x - run_start > longest[1] - longest[0] + 1:
                    longest = (run_start, x - 1)
                run_start = x
        left, right = longest
        if right - left + 1 >= 200 * scale and output.px(left, top) not in BAR_COLOURS:
            break
    else:
        return None
    edge = [output.px(x, top - 1) in BAR_COLOURS for x in range(left, right + 1)]
    reach = left + max((i for i, on in enumerate(edge) if on), default=-1)
    close = close_cross(output, right + 1 - BUTTON_WIDTH * scale, top - BAR_HEIGHT * scale, scale)
    return {"client": (left, top, right), "share": sum(edge) / len(edge), "reach": reach,
            "gap": top - 1 - last, "close": close}


def close_cross(output, left, top, scale):
    """Light pixels on the diagonals of the close button's 14-pixel symbol
    (it sits 9 across and 5 down in its 32 x 24 button), none if the
    button's place is not mostly the bar's colour or holds other light
    shapes (a title drawn too large, say)."""
    on = off = bar = total = 0
    for y in range(max(0, top), top + BAR_HEIGHT * scale):
        for x in range(left, left + BUTTON_WIDTH * scale):
            p = output.px(x, y)
            total += 1
            bar += p in BAR_COLOURS
            if min(p) >= 0x80:
                u, v = (x - left) / scale - 9, (y - top) / scale - 5
                cross = -1 <= u <= 15 and -1 <= v <= 15 and (abs(u - v) <= 2 or abs(u + v - 13) <= 2)
                on += cross
                off += not cross
    return on if 2 * bar >= total and 4 * off <= on else 0


def whole_bar(bar, scale):
    return (bar is not None and bar["gap"] == 0 and bar["share"] >= 0.95
            and bar["reach"] >= bar["client"][2] - 1 and bar["close"] >= 10 * scale)


def wait_whole_bar(s, proc, where, size, scale, what):
    """The title bar once whole: libdecor draws it again at the output's
    scale as soon as it learns it, with the pointer nowhere near."""
    deadline = time.monotonic() + 8
    while True:
        check(proc.poll() is None, "the game ended with %s under weston" % proc.returncode)
        output = output_shot(s, where, size)
        bar = title_bar(output, scale)
        if whole_bar(bar, scale):
            return output, bar
        if time.monotonic() > deadline:
            raise Failure("%s: the title bar is not whole: %s (%s)"
                          % (what, bar, s.keep(output, "weston title bar")))
        time.sleep(0.3)


def find_title(output, assets, scale=1):
    """Where the game's client area lies in weston's output: the offset at
    which the title picture's opaque pixels all show (at scale)."""
    art = assets.image("title.png")
    tx, ty = TITLE_POS
    samples = [(x, y) for y in range(0, art.height, 23) for x in range(0, art.width, 29)
               if art.a(x, y) == 255][:40]
    check(len(samples) >= 10, "title.png has too few opaque pixels to look for")
    for oy in range(0, output.height - HEIGHT * scale + 1):
        for ox in range(0, output.width - WIDTH * scale + 1):
            if all(output.px(ox + (tx + x) * scale, oy + (ty + y) * scale) == art.px(x, y)
                   for x, y in samples):
                return ox, oy
    return None


def output_shot(s, where, size):
    return _parse_netpbm(s.run_bytes(
        ["import", "-silent", "-window", "root", "-crop",
         "%dx%d+%d+%d" % (size[0], size[1], where[0], where[1]), "+repage",
         "-depth", "8", "ppm:-"]))


def wait_title(s, proc, assets, where, size, scale=1):
    deadline = time.monotonic() + 20
    while True:
        check(proc.poll() is None, "the game ended with %s under weston" % proc.returncode)
        output = output_shot(s, where, size)
        origin = find_title(output, assets, scale)
        if origin is not None:
            return output, origin
        if time.monotonic() > deadline:
            raise Failure("no title inside weston's output (%s)" % s.keep(output, "weston output"))
        time.sleep(0.3)


def cursor_pixels(s, at, window, origin, art, art_pos, scale):
    """How many pixels near the X point at differ from art, a picture the
    game draws at art_pos (client pixels), where art is opaque: the cursor
    weston draws there once the game has set it on the pointer's entry."""
    reach = 24 * scale
    left, top = at[0] - reach // 2, at[1] - reach // 2
    shot = output_shot(s, (left, top), (2 * reach, 2 * reach))
    differ = 0
    for y in range(shot.height):
        for x in range(shot.width):
            ax = (left + x - window[0] - origin[0]) // scale - art_pos[0]
            ay = (top + y - window[1] - origin[1]) // scale - art_pos[1]
            if 0 <= ax < art.width and 0 <= ay < art.height and art.a(ax, ay) == 255 \
                    and shot.px(x, y) != art.px(ax, ay):
                differ += 1
    return differ


def pointer_into_game(s, window, origin, point, art, art_pos, scale=1):
    """Moves the X pointer from outside weston's window (at window) onto
    client point of the game (at origin in the output), and waits
    until the game's cursor shows over art there: then the game has it."""
    corner = outside(s)
    at = (window[0] + origin[0] + point[0] * scale, window[1] + origin[1] + point[1] * scale)
    deadline = time.monotonic() + 20
    while True:
        s.run(["xdotool", "mousemove", str(corner[0]), str(corner[1])])
        time.sleep(0.1)
        s.run(["xdotool", "mousemove", str(at[0]), str(at[1])])
        # A crossing lost under load: out and in again.
        again = time.monotonic() + 3
        while time.monotonic() < again:
            if cursor_pixels(s, at, window, origin, art, art_pos, scale) >= 20:
                return
            time.sleep(0.1)
        if time.monotonic() > deadline:
            reach = 24 * scale
            raise Failure("the game's cursor never showed at %s (%s)" % (at, s.keep(
                output_shot(s, (at[0] - reach, at[1] - reach), (2 * reach, 2 * reach)),
                "weston no cursor")))


def click(game, x, y):
    # weston draws the pointer into its output: park it where it hides nothing.
    game.click(x, y)
    game.move(5, HEIGHT - 5)


def press_start(s, assets, window, origin, scale=1):
    """A click on START once the game has the pointer there."""
    pointer_into_game(s, window, origin, centre(START_BUTTON), assets.image("start.png"),
                      START_BUTTON[:2], scale)
    s.run(["xdotool", "click", "1"])


def wayland_env(s):
    """The game's environment under weston. libdecor's plugin, libwayland
    and SDL's Wayland driver leave blocks unfreed at exit that are none of
    ours: under the sanitizers the leak check is off for these runs only."""
    env = dict(s.env)
    env["WAYLAND_DISPLAY"] = SOCKET
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    return env


def native(s, binary, source, assets):
    wx, wy = start_weston(s)
    env = wayland_env(s)
    proc = s.spawn([binary], env=env, cwd=source, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    game = Game(s, proc)

    _, origin = wait_title(s, proc, assets, (wx, wy), OUTPUT)
    check(x_windows_of(s, proc.pid) == [], "the game made an X window: it is not on Wayland")
    game.x, game.y = wx + origin[0], wy + origin[1]
    game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
    log("under weston: a Wayland window at %s in the output, the title shows, no X window ok"
        % (origin,))

    # weston offers no xdg-activation-v1: the second copy asks, finds none, ends.
    second = subprocess.run([binary], env=env, cwd=source, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
    line = one_clear_line(second.stderr.decode("utf-8", "replace"), "second copy under weston")
    check(second.returncode == 255, "second copy under weston: status %s" % second.returncode)
    log("second copy under weston -> 255: %s" % line)

    press_start(s, assets, (wx, wy), origin)
    game.move(5, HEIGHT - 5)
    game.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)
    picture = 1
    click(game, *centre(LAYOUT["PictureRects"][picture]))
    shot = game.wait_for("game", lambda im: is_permutation(read_board(im, assets, picture)))
    board = read_board(shot, assets, picture)
    gap = board.index(15)
    cell = gap + 1 if gap % 4 < 3 else gap - 1   # beside the gap, same row
    ox, oy, cw, ch = layout_of(picture)
    tile = board[cell]
    click(game, ox + (cell % 4) * cw + cw // 2, oy + (cell // 4) * ch + ch // 2)
    game.wait_for("the tile slid into the gap",
                  lambda im: (read_board(im, assets, picture) or [None] * 16)[gap] == tile)
    log("START, a picture, a slide through weston ok")

    game.key("Escape")
    status = game.wait_exit(10)
    said = game.stderr_text()
    check(status == 0 and said == "", "Escape under weston: status %s, %r" % (status, said))
    log("Escape under weston -> 0 ok")

    # The user's own choice of driver wins over the session's.
    env["SDL_VIDEODRIVER"] = "x11"
    game = s.start_game(binary, cwd=source, env=env)
    game.wait_for("title on X11", lambda im: title_score(im, assets) > 0.99)
    game.key("Escape")
    check(game.wait_exit(10) == 0, "SDL_VIDEODRIVER=x11: Escape: status %s" % game.proc.returncode)
    log("SDL_VIDEODRIVER=x11 with WAYLAND_DISPLAY set: an X window ok")


def output_scale(s, binary, source, assets):
    """weston's output at 2x: the window twice the size, crisp, clicks mapped."""
    scale, size = 2, (2000, 1600)
    wx, wy = start_weston(s, scale, size)
    env = wayland_env(s)
    proc = s.spawn([binary], env=env, cwd=source, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    output, (ox, oy) = wait_title(s, proc, assets, (wx, wy), size, scale)
    _, bar = wait_whole_bar(s, proc, (wx, wy), size, scale, "at 2x")
    check(bar["client"] == (ox, oy, ox + WIDTH * scale - 1),
          "at 2x, the bar is over %s, the game's picture at %s" % (bar["client"], (ox, oy)))
    mixed = sum(1 for y in range(0, HEIGHT * scale, scale) for x in range(0, WIDTH * scale, scale)
                if len({output.px(ox + x + i, oy + y + j) for i in range(scale) for j in range(scale)}) > 1)
    # The background moves on between frames, but one screenshot is one frame.
    check(mixed == 0, "at 2x, %d blocks of 2x2 are not of one colour (%s)"
          % (mixed, s.keep(output, "weston 2x")))
    press_start(s, assets, (wx, wy), (ox, oy), scale)
    # weston draws the pointer into its output: out of the game's way.
    s.run(["xdotool", "mousemove", str(wx + ox + 5 * scale), str(wy + oy + (HEIGHT - 5) * scale)])
    deadline = time.monotonic() + 8
    while True:
        shot = output_shot(s, (wx + ox, wy + oy), (WIDTH * scale, HEIGHT * scale))
        small = Image(WIDTH, HEIGHT, b"".join(
            b"".join(bytes(shot.px(x * scale, y * scale)) for x in range(WIDTH)) for y in range(HEIGHT)))
        if select_score(small, assets) > 0.97:
            break
        check(time.monotonic() < deadline, "at 2x, START did not lead to the selection (%s)"
              % s.keep(shot, "weston 2x selection"))
        time.sleep(0.3)
    s.run(["xdotool", "key", "Escape"])
    status = proc.wait(10)
    check(status == 0, "at 2x: Escape: status %s" % status)
    log("weston output at 2x: window %dx%d, crisp, START clicked ok" % (WIDTH * scale, HEIGHT * scale))


def fitted_scale(s, binary, source, assets):
    """weston's output at 2x and too narrow for the game's own size: the
    window is made smaller before it shows, and its title bar still spans it."""
    scale, size = 2, (1400, 1400)
    wx, wy = start_weston(s, scale, size)
    proc = s.spawn([binary], env=wayland_env(s), cwd=source, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    output, bar = wait_whole_bar(s, proc, (wx, wy), size, scale, "fitted at 2x")
    left, _, right = bar["client"]
    check(right - left + 1 < WIDTH * scale,
          "the window was not fitted to the output: %d pixels wide (%s)"
          % (right - left + 1, s.keep(output, "weston 2x fitted")))
    proc.kill()   # weston has no key focus to give it without a click
    proc.wait(10)
    log("weston output at 2x, window fitted to %d pixels: the whole title bar ok" % (right - left + 1))


def fallback(binary, source, assets):
    with session() as s:
        env = dict(s.env)
        env["WAYLAND_DISPLAY"] = "no-such-compositor"
        game = s.start_game(binary, cwd=source, env=env)
        game.wait_for("title on X11", lambda im: title_score(im, assets) > 0.99)
        game.key("Escape")
        status = game.wait_exit(10)
        said = game.stderr_text()
        check(status == 0 and said == "", "fallback: status %s, %r" % (status, said))
    log("WAYLAND_DISPLAY with no compositor: the game opens on X11 ok")


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))
    fallback(binary, source, assets)
    skip_unless_tools("weston")
    with session(screen="1280x1024x24") as s:
        native(s, binary, source, assets)
    with session(screen="2200x1700x24") as s:
        output_scale(s, binary, source, assets)
    with session(screen="2200x1700x24") as s:
        fitted_scale(s, binary, source, assets)


main(test)
