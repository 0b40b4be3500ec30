#!/usr/bin/env python3
"""The relaunch on a Wayland compositor that offers xdg-activation-v1:
sway, headless, with a runtime folder and sockets of the test's own. The
game runs there as a native Wayland client, another window (weston's
terminal) takes the focus, and a second copy is started:

- it ends with 255, saying one line;
- under sway's default policy (focus_on_window_activation urgent) the
  running copy's window is marked urgent, and the focus stays put;
- a launcher's token (XDG_ACTIVATION_TOKEN) is the one passed on, not one
  of the copy's own: sway knows none by that name, and nothing happens;
- what else comes in on the lock's socket (no line, too long a line, a
  line that is no token, a connection kept open and silent) is dropped,
  and a relaunch after it still works;
- with focus_on_window_activation focus the running copy's window is
  focused.

sway refuses to start as root (it could take root back after dropping
it): as root it runs in a user namespace of its own, where it is not.

Usage: test_sway.py GAME_BINARY SOURCE_DIR
"""
import contextlib
import glob
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import SKIP, Failure, check, log, main, one_clear_line, _die_with_parent  # noqa: E402

APP_ID = "palvo-puzzle"
CONFIG = """xwayland disable
output HEADLESS-1 resolution 1280x800
"""


class Sway:
    """A headless sway and the programs started on it, all in one private
    folder that goes with them."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="palvo-sway-")
        self.runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.procs = []
        config = os.path.join(self.tmp, "config")
        with open(config, "w") as f:
            f.write(CONFIG)
        env = self.base_env()
        env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        argv = ["sway", "--config", config]
        if os.geteuid() == 0:
            argv = ["unshare", "--user"] + argv
        self.log = open(os.path.join(self.tmp, "sway.log"), "wb")
        self.sway = self.spawn(argv, env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            check(self.sway.poll() is None, "sway ended with %s: %s" % (self.sway.returncode, self.said()))
            sockets = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*")) if not p.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            if sockets and ipc:
                self.display, self.ipc = os.path.basename(sockets[0]), ipc[0]
                if self.swaymsg("-t", "get_version", check=False) is not None:
                    return
            time.sleep(0.1)
        raise Failure("sway did not start: %s" % self.said())

    def base_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "XAUTHORITY",
                            "SDL_VIDEODRIVER", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID")}
        env.update(XDG_RUNTIME_DIR=self.runtime, TMPDIR=self.runtime, HOME=self.tmp,
                   XDG_CONFIG_HOME=os.path.join(self.tmp, "config-home"),
                   XDG_DATA_HOME=os.path.join(self.tmp, "no-data-home"))
        return env

    def client_env(self):
        env = self.base_env()
        env.update(WAYLAND_DISPLAY=self.display, SDL_VIDEODRIVER="wayland", SDL_AUDIODRIVER="dummy")
        # libwayland and SDL's Wayland driver leave blocks unfreed at exit
        # that are none of ours.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        return env

    def said(self):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read()[-2000:].decode("utf-8", "replace")

    def spawn(self, argv, env, **kw):
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent, **kw)
        self.procs.append(proc)
        return proc

    def swaymsg(self, *args, check=True):
        env = self.base_env()
        env["SWAYSOCK"] = self.ipc
        result = subprocess.run(["swaymsg"] + list(args), env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=10)
        if result.returncode != 0:
            if check:
                raise Failure("swaymsg %s: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
            return None
        return json.loads(result.stdout)

    def windows(self):
        """Every window sway manages, by process id."""
        found = {}

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found[node["pid"]] = node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.swaymsg("-t", "get_tree"))
        return found

    def wait_window(self, proc, what, test, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            check(proc.poll() is None, "%s ended with %s" % (what, proc.returncode))
            node = self.windows().get(proc.pid)
            if node and test(node):
                return node
            if time.monotonic() > deadline:
                shown = node and {k: node.get(k) for k in ("app_id", "visible", "focused", "urgent")}
                raise Failure("%s: not so within %ds: %s" % (what, timeout, shown))
            time.sleep(0.1)

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


@contextlib.contextmanager
def sway():
    s = Sway()
    try:
        yield s
    finally:
        s.close()


def state(node):
    return "focused" if node["focused"] else "urgent" if node["urgent"] else "neither"


def relaunch(s, binary, source, game, other, expect, token=None):
    """A second copy while another window has the focus; then game's
    window shows expect ("focused", "urgent" or "neither")."""
    s.swaymsg("[pid=%d] urgent disable" % game.pid)
    s.swaymsg("[pid=%d] focus" % other.pid)
    s.wait_window(other, "the other window", lambda n: n["focused"])
    s.wait_window(game, "the game, before", lambda n: state(n) == "neither")
    env = s.client_env()
    if token is not None:
        env["XDG_ACTIVATION_TOKEN"] = token
    second = subprocess.run([binary], env=env, cwd=source, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
    line = one_clear_line(second.stderr.decode("utf-8", "replace"), "second copy")
    check(second.returncode == 255, "second copy: exit status %s, not 255" % second.returncode)
    check(str(game.pid) in line, "second copy does not name the running one: %r" % line)
    if expect == "neither":
        time.sleep(1)   # nothing is to happen: give it the time it would take
        node = s.windows().get(game.pid)
        check(node and state(node) == "neither", "the game's window is %s" % (node and state(node)))
    else:
        s.wait_window(game, "the game's window %s after the relaunch" % expect,
                      lambda n: state(n) == expect, timeout=5)
    kept = s.windows()[other.pid]["focused"]
    check(kept == (expect != "focused"),
          "the other window %s the focus" % ("kept" if kept else "lost"))


def lock_socket(s):
    """The running copy's abstract socket, named after its temporary
    folder's lock as the game names it."""
    folder = os.path.join(s.runtime, "palvo-puzzle-%d" % os.geteuid())
    name = "palvo-puzzle " + folder
    if len(name.encode()) >= 107:
        digest = 14695981039346656037   # FNV-1a
        for c in folder.encode():
            digest = ((digest ^ c) * 1099511628211) % 2 ** 64
        name = "palvo-puzzle %d %d" % (os.geteuid(), digest)
    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    peer.connect("\0" + name)
    return peer


def junk(s):
    """Lines that are no token, and a connection that stays silent (kept
    open: returned)."""
    silent = lock_socket(s)
    for sent in (b"", b"x" * 4096, b"two words\n", b"\xff\xfe\n"):
        with lock_socket(s) as peer:
            peer.sendall(sent)
    return silent


def test():
    if not shutil.which("sway"):
        log("NOTICE: skipped: sway is not installed (Debian package sway)")
        sys.exit(SKIP)
    binary, source = sys.argv[1], sys.argv[2]
    with sway() as s:
        env = s.client_env()
        game = s.spawn([binary], env, cwd=source, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        node = s.wait_window(game, "the game's window", lambda n: n["visible"])
        check(node.get("app_id") == APP_ID and node.get("shell") == "xdg_shell",
              "the game's window is not a native one of %s: %s" % (APP_ID, node))
        terminal_env = s.base_env()
        terminal_env.update(WAYLAND_DISPLAY=s.display, SHELL="/bin/cat")
        other = s.spawn(["weston-terminal"], terminal_env, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
        s.wait_window(other, "the terminal's window", lambda n: n["visible"])
        log("under sway: the game's window (%s) and a terminal's" % APP_ID)

        relaunch(s, binary, source, game, other, "urgent")
        log("sway's default policy: second copy -> 255, the game's window urgent ok")
        s.swaymsg("focus_on_window_activation focus")
        relaunch(s, binary, source, game, other, "neither", token="no-such-token")
        log("a launcher's token is the one passed on (sway knows none by that name) ok")
        with junk(s):
            relaunch(s, binary, source, game, other, "focused")
        log("focus_on_window_activation focus: after junk on the lock's socket, second copy -> 255,"
            " the game's window focused ok")

        game.send_signal(signal.SIGTERM)
        status = game.wait(10)
        said = game.stderr.read().decode("utf-8", "replace")
        check(status == 0 and said == "", "SIGTERM: status %s, %r" % (status, said))
        log("the running copy ends on SIGTERM with 0 ok")


main(test)
