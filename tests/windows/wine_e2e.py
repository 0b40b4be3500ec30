"""The Windows game as a player gets it, under wine on a private Xvfb: the
packages tools/make_windows.sh writes, unpacked or installed into a wine
prefix of the test's own (tools/windows/wine.sh: no Z: drive, so nothing of
the host is in reach, its fonts least of all), and driven with xdotool and
screenshots by tests/e2e's helpers.

Every test script takes: SOURCE_DIR ZIP SETUP_EXE.
"""
import os
import re
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from palvo_e2e import *  # noqa: E402,F401,F403
from palvo_e2e import Game, Session  # noqa: E402

# The game's folder: a name outside the ANSI code page, as a player in
# Japan would have it; the wine locale is C.UTF-8, so a call that goes
# through the ANSI API fails to find it.
FOLDER = "ゲーム"
EXE = "palvo-puzzle.exe"


def arguments():
    """SOURCE_DIR ZIP SETUP_EXE, each checked, as absolute paths."""
    if len(sys.argv) != 4:
        raise Failure("usage: %s SOURCE_DIR ZIP SETUP_EXE" % sys.argv[0])
    paths = [os.path.abspath(a) for a in sys.argv[1:]]
    for path in paths[1:]:
        check(os.path.isfile(path), "%s is missing: run tools/make_windows.sh first" % path)
    return paths


class WineSession(Session):
    """A Session whose programs run in a wine prefix made for it alone,
    under the session's folder, so it goes with the session."""

    def __init__(self, source, wm=False):
        self.wine_sh = os.path.join(source, "tools", "windows", "wine.sh")
        self.prefix = None
        super().__init__(wm=wm)
        try:
            self.prefix = os.path.join(self.tmp, "prefix")
            mapped = os.path.join(self.tmp, "mapped")
            home = os.path.join(self.tmp, "home")
            os.mkdir(mapped)
            os.mkdir(home)
            self.env.update({
                "PALVO_WINE_PREFIX": self.prefix,
                "PALVO_WINE_ROOT": mapped,
                # Should a test be killed, its server ends by itself soon.
                "PALVO_WINE_LINGER": "30",
                # Whatever wine writes for the desktop goes here, not to
                # the host's home.
                "HOME": home,
                "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                "LANG": "C.UTF-8",
                "LC_ALL": "C.UTF-8",
            })
            self.run([self.wine_sh, "start"], timeout=180)
            self.drive_c = os.path.join(self.prefix, "drive_c")
            check(not os.path.lexists(os.path.join(self.prefix, "dosdevices", "z:")),
                  "the wine prefix still has its Z: drive")
        except BaseException:
            self.close()
            raise

    def windows_path(self, host_path):
        """C:\\... for a host path inside the prefix's drive C:."""
        relative = os.path.relpath(host_path, self.drive_c)
        check(not relative.startswith(".."), "%s is not on drive C:" % host_path)
        return "C:\\" + relative.replace("/", "\\")

    def host_path(self, windows_path):
        check(windows_path[:3].upper() == "C:\\", "%s is not on drive C:" % windows_path)
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    def unzip(self, zip_path, folder=FOLDER):
        """The zip unpacked into C:\\<folder>, as Windows' Extract All would
        (flat: the zip holds no folder of its own); the host path."""
        target = os.path.join(self.drive_c, folder)
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(target)
        return target

    def wine(self, args, timeout=60, env=None, check=True, cwd=None):
        """Runs a Windows program to its end, from the host folder cwd
        (default C:\\): (status, stdout, stderr)."""
        result = subprocess.run([self.wine_sh, "run"] + list(args), env=env or self.env,
                                cwd=cwd or self.drive_c,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=timeout)
        if check and result.returncode != 0:
            raise Failure("%s ended with %d: %s" % (" ".join(args), result.returncode,
                                                   result.stderr.decode(errors="replace")))
        return result.returncode, result.stdout.decode(errors="replace"), \
            result.stderr.decode(errors="replace")

    def start_game(self, exe, cwd, env=None, wait_window=True, args=()):
        """exe: the host path of a .exe on drive C:, started from the host
        folder cwd (wine makes it the program's working folder)."""
        return self.start([self.windows_path(exe)] + list(args), cwd, env, wait_window)

    def start(self, command, cwd, env=None, wait_window=True, any_process=False):
        """The game started by a Windows command line; any_process when
        that starts it in a process of its own (start, a shortcut)."""
        proc = self.spawn([self.wine_sh, "run"] + list(command),
                          env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        game = (AnyProcessGame if any_process else Game)(self, proc)
        if wait_window:
            game.find_window(timeout=40)
            game.move(WIDTH // 2, 5)
        return game

    def close(self):
        if self.prefix and os.path.isdir(self.prefix):
            subprocess.run([self.wine_sh, "stop"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60, check=False)
        super().close()


class AnyProcessGame(Game):
    """A game whose window belongs to another process than the one started
    (start.exe, which may end before the game shows): once the window is
    found, the game is the process that owns it, and its status is unknown."""

    def find_window(self, timeout=40):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ids = self.session.run(["xdotool", "search", "--all", "--onlyvisible",
                                    "--name", "^%s$" % TITLE], check=False).split()
            if ids:
                self.wid = ids[0]
                self.update_geometry()
                found = re.search(r"= (\d+)", self.session.run(
                    ["xprop", "-id", self.wid, "_NET_WM_PID"]))
                check(found, "the game's window names no process")
                self.proc = _Owner(int(found.group(1)))
                return self.wid
            time.sleep(0.1)
        raise Failure("no visible window titled %r within %ds" % (TITLE, timeout))


class _Owner:
    """Enough of a Popen for Game: a process that is not our child."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None
        self.stderr = None

    def poll(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                alive = f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except FileNotFoundError:
            alive = False
        if not alive:
            self.returncode = "ended"
        return self.returncode

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout or 1e9)
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("game", timeout)
            time.sleep(0.05)
        return self.returncode


def wine_session(source, wm=False):
    import contextlib

    @contextlib.contextmanager
    def managed():
        s = WineSession(source, wm=wm)
        try:
            yield s
        finally:
            s.close()
    return managed()
