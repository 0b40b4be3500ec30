#!/usr/bin/env python3
"""Faults of a real desktop that the game must survive, each through the
real binary on a private X server:

- the X server dies, or the window is force-quit: status 1, quietly;
- the window manager dies while the game is paused: a click brings it back;
- without a window manager the window cannot be resized;
- a display that never answers: the game says why it is waiting, and a
  second copy names the first;
- out of file descriptors, threads or memory: a clear line or a game that
  runs on, never a crash;
- an X server without shared memory: full screen, the desktop's scale and
  the end all work;
- another client claiming the game's process id: a second launch raises
  the game, not it;
- the music overwritten during a game: nothing is read again.

Usage: test_hardening.py GAME_BINARY SOURCE_DIR
"""
import os
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403

NOBODY = 65534

def title(game, assets):
    return game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)


def reach_play(game, assets):
    title(game, assets)
    game.click(*centre(LAYOUT["StartButtonRect"]))
    game.wait_for("selection screen", lambda im: select_score(im, assets) > 0.97)
    game.click(*centre(LAYOUT["PictureRects"][1]))
    game.wait_for("game", lambda im: is_permutation(read_board(im, assets, 1)))


def lost_display(binary, source, assets):
    # The audio thread plays during a game: where the fault was a race, try
    # that screen more than once.
    for how in ("X server killed", "window force-quit"):
        for scene, tries in (("title", 1), ("play", 3)):
            for attempt in range(tries):
                with session() as s:
                    game = s.start_game(binary, cwd=source)
                    if scene == "title":
                        title(game, assets)
                    else:
                        reach_play(game, assets)
                    time.sleep(0.3)
                    if how == "X server killed":
                        s.procs[0].kill()
                    else:
                        s.run(["xdotool", "windowkill", game.wid])
                    status = game.wait_exit(10)
                    said = game.stderr_text()
                    check(status == 1 and said == "",
                          "%s on the %s screen: status %s, stderr %r" % (how, scene, status, said))
        log("%s on the title and play screens -> status 1, quiet ok" % how)


def window_manager_dies(binary, source, assets):
    with session(wm=True) as s:
        game = s.start_game(binary, cwd=source)
        title(game, assets)
        check(running(game), "the game does not run under openbox")
        s.procs[1].kill()   # openbox, with nothing to take its place
        s.procs[1].wait()
        time.sleep(0.5)
        # Whatever focus it was left with, a click on the window brings the
        # game back, and Escape still ends it.
        game.click(2, 2)
        check(running(game), "the game stands still after the window manager died")
        game.key("Escape")
        check(game.wait_exit(5) == 0, "Escape after the window manager died")
    log("window manager killed: a click runs the game, Escape ends it ok")


def no_resize_without_window_manager(binary, source, assets):
    with session(screen="1280x1024x24") as s:
        game = s.start_game(binary, cwd=source)
        title(game, assets)
        s.run(["xdotool", "windowsize", game.wid, "8000", "8000"])
        deadline = time.monotonic() + 5
        size = None
        while time.monotonic() < deadline:
            time.sleep(0.2)
            size = game.update_geometry()
            if size == (WIDTH, HEIGHT):
                break
        check(size == (WIDTH, HEIGHT), "window left at %s after a resize" % (size,))
        title(game, assets)
    log("resized to 8000 x 8000 without a window manager: back to %dx%d ok" % (WIDTH, HEIGHT))


def claim_display():
    """A display number of PALVO_TEST_DISPLAYS (else of 300-399) that no X
    server holds, kept from them by its lock file: (number, lock file)."""
    for number in display_range() or range(300, 400):
        if display_taken(number):
            continue
        lock = "/tmp/.X%d-lock" % number
        try:
            fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        return number, lock
    raise Failure("no free display number for the silent display")


def silent_display(binary, source):
    """A display that accepts the connection and never answers."""
    folder = "/tmp/.X11-unix"
    if not os.path.isdir(folder):
        os.mkdir(folder)
        os.chmod(folder, 0o1777)   # as an X server would leave it
    number, lock = claim_display()
    path = "%s/X%d" % (folder, number)
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(4)
    runtime = tempfile.mkdtemp(prefix="palvo-silent-")
    env = base_env(runtime)
    env["DISPLAY"] = ":%d" % number
    first = subprocess.Popen([binary], cwd=source, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        time.sleep(7)
        check(first.poll() is None, "the first copy ended (%s)" % first.returncode)
        second = subprocess.run([binary], cwd=source, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20)
        said = second.stderr.decode()
        check(second.returncode == 255, "second copy: status %s" % second.returncode)
        check(said == "palvo-puzzle: another copy is already running: process %d\n" % first.pid,
              "second copy said %r" % said)
        first.terminate()
        first.wait(10)
        waited = first.stderr.read().decode()
        check(waited.startswith("palvo-puzzle: still waiting"),
              "the waiting copy said %r" % waited)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
        server.close()
        os.unlink(path)
        os.unlink(lock)
        shutil.rmtree(runtime, ignore_errors=True)
    log("a display that never answers (:%d): the copy says so, a second names it ok" % number)


def out_of_file_descriptors(binary, source):
    # The sanitizers' runtime needs descriptors of its own, and misreports
    # without them: this case runs without the sanitizers only.
    if "ASAN_OPTIONS" in os.environ:
        log("out of file descriptors: skipped under the sanitizers")
        return
    with session() as s:
        result = subprocess.run(["prlimit", "--nofile=5", binary], cwd=source, env=s.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, timeout=20)
        said = one_clear_line(result.stderr.decode(), "with 5 file descriptors")
        check(result.returncode == 255, "status %s" % result.returncode)
        check(said.startswith("palvo-puzzle: cannot open a window") and "no display" not in said,
              "with a display but no file descriptors it said %r" % said)
    log("out of file descriptors: %r ok" % said)


def open_to_all(path):
    """Whether every user may pass through each folder on the way to path."""
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def world_readable_copy(binary, source, pictures=None):
    """The binary and the assets where any user may read them; with
    pictures, the puzzle pictures replaced by those files. TMPDIR may be
    private to its user (libpam-tmpdir makes it so): then /tmp."""
    base = os.path.abspath(tempfile.gettempdir())
    folder = tempfile.mkdtemp(prefix="palvo-limits-", dir=base if open_to_all(base) else "/tmp")
    os.chmod(folder, 0o755)
    shutil.copy(binary, os.path.join(folder, "palvo-puzzle"))
    shutil.copytree(os.path.join(source, "sozai"), os.path.join(folder, "sozai"))
    for name, data in (pictures or {}).items():
        with open(os.path.join(folder, "sozai", name), "wb") as f:
            f.write(data)
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            os.chmod(os.path.join(root, d), 0o755)
        for f in files:
            os.chmod(os.path.join(root, f), 0o755)
    return folder


def limited(s, folder, limit, as_nobody=False):
    """Starts the copy in folder under a prlimit; as_nobody where root would
    not be held to it."""
    argv = ["prlimit", limit, os.path.join(folder, "palvo-puzzle")]
    env = dict(s.env)
    if as_nobody and os.geteuid() == 0:
        # Inside the copy, so that it goes with it.
        runtime = os.path.join(folder, "nobody-runtime")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, NOBODY, NOBODY)
        env["XDG_RUNTIME_DIR"] = env["TMPDIR"] = env["HOME"] = runtime
        argv = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + argv
    proc = s.spawn(argv, env=env, cwd=folder, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return Game(s, proc)


def no_threads(binary, source, assets):
    folder = world_readable_copy(binary, source)
    try:
        with session() as s:
            # The leak check runs on a thread of its own, which cannot be
            # had here: under the sanitizers it is off for this run.
            if "ASAN_OPTIONS" in s.env:
                s.env["ASAN_OPTIONS"] += ":detect_leaks=0"
            # Root is not held to a process limit; nobody is.
            game = limited(s, folder, "--nproc=1", as_nobody=True)
            game.find_window()
            title(game, assets)
            check(running(game), "the game stands still without threads")
            game.key("Escape")
            status = game.wait_exit(10)
            check(status == 0, "without threads: status %s, %r" % (status, game.stderr_text()))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    log("no threads to be had: the game runs and ends with 0 ok")


def big_png(width, height, seed):
    row = bytes(((x * 7 + seed * 31) & 0xFF) for x in range(width * 3))
    raw = b"".join(b"\0" + row for _ in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def vm_size_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1])
    return 0


def out_of_memory(binary, source, assets):
    # Every picture but the title's at the size caps, 13 MB each where the
    # game's own take at most 0.9 MB; with the address space the game holds
    # with its own pictures, some of them cannot be had. (A sanitizer's shadow memory needs terabytes of
    # address space: there this case cannot run.)
    if "ASAN_OPTIONS" in os.environ:
        log("short of memory: skipped under the sanitizers")
        return
    names = ["puzzle%d.png" % (p + 1) for p in range(6)] + [
        "select2.png", "hint.png", "frame01.png", "frame02.png", "gameover1.png", "gameclear1.png"]
    pictures = {name: big_png(2048, 1600, seed) for seed, name in enumerate(names)}
    plain = world_readable_copy(binary, source)
    heavy = world_readable_copy(binary, source, pictures)
    try:
        with session() as s:
            game = s.start_game(os.path.join(plain, "palvo-puzzle"), cwd=plain)
            title(game, assets)
            need = vm_size_kib(game.pid)
            game.key("Escape")
            game.wait_exit(5)
            limit = "--as=%d" % (need * 1024)
            game = limited(s, heavy, limit)
            game.find_window()
            title(game, assets)
            check(running(game), "the game stands still short of memory")
            game.key("Escape")
            status = game.wait_exit(10)
            said = game.stderr_text()
            check(status == 0, "short of memory: status %s, %r" % (status, said))
            check(": out of memory" in said or ": damaged PNG" in said,
                  "no picture was refused within %s: %r" % (limit, said))
    finally:
        shutil.rmtree(plain, ignore_errors=True)
        shutil.rmtree(heavy, ignore_errors=True)
    log("pictures beyond the memory to be had: refused, the game runs on ok")


def no_shared_memory(binary, source, assets):
    for scale in (1, 2):
        with session(wm=True, screen="2600x2000x24", xvfb_args=["-extension", "MIT-SHM"]) as s:
            env = dict(s.env, GDK_SCALE=str(scale))
            game = s.start_game(binary, cwd=source, env=env)
            if scale == 1:
                title(game, assets)
            else:
                wait_until("the window at 2x", lambda: "Width: %d" % (2 * WIDTH) in
                           s.run(["xwininfo", "-id", game.wid], check=False))
            for _ in range(2):   # into full screen and back
                game.key("F11")
                time.sleep(0.5)
                check(game.proc.poll() is None, "GDK_SCALE=%d: F11 ended the game (%s)"
                      % (scale, game.proc.returncode))
            check(running(game), "GDK_SCALE=%d: the game stands still" % scale)
            game.key("Escape")
            status = game.wait_exit(10)
            check(status == 0, "GDK_SCALE=%d, no MIT-SHM: status %s, %r"
                  % (scale, status, game.stderr_text()))
    log("an X server without shared memory: F11 twice, GDK_SCALE=2, Escape -> 0 ok")


def wm_state(s, wid):
    return s.run(["xprop", "-id", wid, "WM_STATE"], check=False)


def decoy_not_raised(binary, source, assets):
    with session(wm=True) as s:
        # Older than the game, so a search in stacking order meets it first.
        decoy = s.spawn(["xmessage", "-name", "decoy", "-geometry", "+0+0", "decoy"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        find = ["xdotool", "search", "--onlyvisible", "--classname", "^decoy$"]
        wait_until("the decoy's window", lambda: s.run(find, check=False).split())
        decoy_wid = s.run(find).split()[-1]
        game = s.start_game(binary, cwd=source)
        title(game, assets)
        s.run(["xprop", "-id", decoy_wid, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID",
               str(game.pid)])
        for wid in (decoy_wid, game.wid):
            s.run(["xdotool", "windowminimize", wid])
            wait_until("window %s minimised" % wid, lambda w=wid: "Iconic" in wm_state(s, w))
        second = subprocess.run([binary], cwd=source, env=s.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20)
        check(second.returncode == 255, "second copy: status %s" % second.returncode)
        wait_until("the game is restored", lambda: "Normal" in wm_state(s, game.wid))
        check("Iconic" in wm_state(s, decoy_wid), "the decoy claiming the game's pid was raised")
        decoy.terminate()
        game.key("Escape")
        check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)
    log("a window claiming the game's pid: left alone, the game raised ok")


def read_calls(pid):
    with open("/proc/%d/io" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("syscr:"))


def music_overwritten(binary, source, assets):
    folder = world_readable_copy(binary, source)
    try:
        with session() as s:
            game = s.start_game(os.path.join(folder, "palvo-puzzle"), cwd=folder)
            reach_play(game, assets)
            game.move(LAYOUT["SidePanelPos"][0] + 50, 300)

            def reads_over(seconds):
                before = read_calls(game.pid)
                time.sleep(seconds)
                return read_calls(game.pid) - before
            usual = reads_over(3)
            with open(os.path.join(folder, "sozai", "bgm.mp3"), "r+b") as f:
                f.write(bytes(900 * 1024))
            after = reads_over(3)
            # The X connection is read every frame; the file never again.
            check(after < 2 * usual + 300, "reads per 3 s: %d before, %d after" % (usual, after))
            check(running(game), "the game stands still")
            game.key("Escape")
            check(game.wait_exit() == 0, "Escape: status %s" % game.proc.returncode)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    log("the music overwritten during a game: %d read calls in 3 s before, %d after ok"
        % (usual, after))


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "openbox", "prlimit", "setpriv")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))
    lost_display(binary, source, assets)
    window_manager_dies(binary, source, assets)
    no_resize_without_window_manager(binary, source, assets)
    silent_display(binary, source)
    out_of_file_descriptors(binary, source)
    no_threads(binary, source, assets)
    out_of_memory(binary, source, assets)
    no_shared_memory(binary, source, assets)
    decoy_not_raised(binary, source, assets)
    music_overwritten(binary, source, assets)


main(test)
