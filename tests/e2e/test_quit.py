#!/usr/bin/env python3
"""A quit request ends the game even while its one thread is stuck:

- the X server stopped (SIGSTOP): SIGTERM ends the game within about two
  seconds, killed by it; a second request ends it at once, by its signal;
- a picture on a FUSE file system whose server stopped answering (a read
  that no signal handler can interrupt): the start says so, and SIGTERM
  ends it, its lock let go (root only: it mounts one);
- a session bus that accepts and never answers: the start says within
  about five seconds what it waits for, and SIGTERM ends it;
- a start with too few file descriptors (ulimit -n) says that they ran out;
- the Wayland compositor killed: status 1, as when the X server goes.

Usage: test_quit.py GAME_BINARY SOURCE_DIR
"""
import ctypes
import os
import select
import struct
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403

# Past the two seconds' grace, with room for the sanitizers.
PATIENCE = 8


def stopped_display(binary, source, assets):
    for second in (None, signal.SIGINT):
        with session() as s:
            game = s.start_game(binary, cwd=source)
            game.wait_for("title screen", lambda im: title_score(im, assets) > 0.99)
            xvfb = s.procs[0]
            xvfb.send_signal(signal.SIGSTOP)
            try:
                time.sleep(0.5)
                game.proc.send_signal(signal.SIGTERM)
                if second:
                    time.sleep(0.3)
                    game.proc.send_signal(second)
                status = game.wait_exit(PATIENCE)
            finally:
                xvfb.send_signal(signal.SIGCONT)
            # A second request ends it at once, before the first one's grace
            # is out: killed by the second's signal, not the first's.
            wanted = -(second or signal.SIGTERM)
            check(status == wanted, "X server stopped, %s: status %s, wanted %s"
                  % ("SIGTERM then SIGINT" if second else "SIGTERM", status, wanted))
    log("X server stopped: SIGTERM ends the game by it, a second request at once ok")


class StalledFuse:
    """A FUSE file system, spoken to over /dev/fuse, holding only
    palvo-puzzle/sozai/title.png. Once that file is opened the server stops
    reading requests: the read waits in the kernel, where only a fatal
    signal ends it."""

    DIRS = {1: {"palvo-puzzle": 2}, 2: {"sozai": 3}, 3: {"title.png": 4}}

    def __init__(self, mountpoint):
        self.mountpoint = mountpoint
        self.fd = os.open("/dev/fuse", os.O_RDWR)
        libc = ctypes.CDLL(None, use_errno=True)
        options = "fd=%d,rootmode=40000,user_id=0,group_id=0" % self.fd
        if libc.mount(b"palvo-stall", mountpoint.encode(), b"fuse", 6, options.encode()) != 0:
            os.close(self.fd)
            raise OSError(ctypes.get_errno(), "mount")
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    @staticmethod
    def attr(node):
        mode = 0o100644 if node == 4 else 0o040755
        return struct.pack("<QQQQQQIIIIIIIIII", node, 4096 if node == 4 else 0, 8, 0, 0, 0,
                           0, 0, 0, mode, 1 if node == 4 else 2, 0, 0, 0, 4096, 0)

    def reply(self, unique, error=0, body=b""):
        os.write(self.fd, struct.pack("<IiQ", 16 + len(body), -error, unique) + body)

    def serve(self):
        while True:
            try:
                request = os.read(self.fd, 1 << 20)
            except OSError:
                return
            _, opcode, unique, node = struct.unpack_from("<IIQQ", request)
            body = request[40:]
            if opcode == 26:     # INIT: protocol 7.19, no extras
                self.reply(unique, body=struct.pack("<IIIIHHI", 7, 19, 0, 0, 0, 0, 4096))
            elif opcode == 1:    # LOOKUP
                child = self.DIRS.get(node, {}).get(body.split(b"\0")[0].decode(errors="replace"))
                if child:
                    self.reply(unique, body=struct.pack("<QQQQII", child, 0, 0, 0, 0, 0) + self.attr(child))
                else:
                    self.reply(unique, 2)   # ENOENT
            elif opcode == 3:    # GETATTR
                self.reply(unique, body=struct.pack("<QII", 0, 0, 0) + self.attr(node))
            elif opcode == 14:   # OPEN: answered, then nothing more is
                self.reply(unique, body=struct.pack("<QII", 0, 0, 0))
                return
            else:
                self.reply(unique, 38)   # ENOSYS

    def close(self):
        if self.fd < 0:
            return
        ctypes.CDLL(None, use_errno=True).umount2(self.mountpoint.encode(), 2)   # MNT_DETACH
        os.close(self.fd)   # aborts the connection: the stalled read fails
        self.fd = -1


def stalled_fuse_read(binary, source):
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        log("a stalled FUSE read: skipped, needs root and /dev/fuse")
        return
    with session() as s:
        mountpoint = os.path.join(s.tmp, "fuse")
        os.mkdir(mountpoint)
        try:
            fuse = StalledFuse(mountpoint)
        except OSError as e:
            log("a stalled FUSE read: skipped, cannot mount (%s)" % e)
            return
        try:
            env = dict(s.env)
            env["XDG_DATA_HOME"] = mountpoint
            game = s.start_game(binary, cwd=source, env=env, wait_window=False)
            ready, _, _ = select.select([game.proc.stderr], [], [], 10)
            said = os.read(game.proc.stderr.fileno(), 4096).decode() if ready else ""
            check(said.startswith("palvo-puzzle: still waiting for the pictures"),
                  "a read that never ends: the start said %r" % said)
            # The kernel cannot finish the process while the server keeps
            # its last request (closing the file asks the server too), but
            # all it held before is gone: the lock first, so another copy
            # can start.
            game.proc.send_signal(signal.SIGTERM)
            deadline = time.monotonic() + PATIENCE
            while True:
                second = s.start_game(binary, cwd=source, wait_window=False)
                try:
                    second.find_window(timeout=10)
                    break
                except Failure:
                    if second.proc.poll() != 255 or time.monotonic() > deadline:
                        raise Failure("a stalled read: another copy still refused %ds after SIGTERM"
                                      % PATIENCE)
                    time.sleep(0.2)
            second.proc.terminate()
            fuse.close()
            status = game.wait_exit(PATIENCE)
            check(status == -signal.SIGTERM, "SIGTERM during a stalled read: status %s" % status)
        finally:
            fuse.close()
    log("a stalled FUSE read: %r, SIGTERM ends it ok" % said.strip())


def silent_session_bus(binary, source):
    with session() as s:
        path = os.path.join(s.tmp, "bus")
        server = socket.socket(socket.AF_UNIX)
        server.bind(path)
        server.listen(8)
        held = []

        def accept():
            while True:
                try:
                    held.append(server.accept()[0])
                except OSError:
                    return
        threading.Thread(target=accept, daemon=True).start()
        env = dict(s.env)
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + path
        game = s.start_game(binary, cwd=source, env=env, wait_window=False)
        try:
            ready, _, _ = select.select([game.proc.stderr], [], [], 10)
            said = os.read(game.proc.stderr.fileno(), 4096).decode() if ready else ""
            check(said.startswith("palvo-puzzle: still waiting for the session bus"),
                  "a session bus that never answers: the start said %r" % said)
            game.proc.send_signal(signal.SIGTERM)
            status = game.wait_exit(PATIENCE)
            check(status == -signal.SIGTERM, "SIGTERM while waiting: status %s" % status)
        finally:
            server.close()
            for c in held:
                c.close()
    log("a session bus that never answers: %r, SIGTERM ends it ok" % said.strip())


def out_of_descriptors(binary, source):
    # The sanitizers' runtime needs descriptors of its own.
    if "ASAN_OPTIONS" in os.environ:
        log("out of file descriptors: skipped under the sanitizers")
        return
    with session() as s:
        for limit in (4, 5, 6, 7):
            result = subprocess.run(["prlimit", "--nofile=%d" % limit, binary], cwd=source,
                                    env=s.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20)
            lines = result.stderr.decode().splitlines()
            check(result.returncode == 255 and lines and
                  all("file descriptor" in line for line in lines),
                  "with %d file descriptors: status %s, %r" % (limit, result.returncode, lines))
    log("4 to 7 file descriptors: %r ok" % lines[-1])


def compositor_killed(binary, source):
    with session() as s:
        socket_name = "palvo-quit-wayland"
        weston = s.spawn(["weston", "--backend=x11-backend.so", "--use-pixman",
                          "--socket=" + socket_name, "--width=1000", "--height=700",
                          "--idle-time=0"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until("weston listens", lambda: os.path.exists(os.path.join(s.runtime_dir, socket_name)), 20)
        env = dict(s.env)
        env["WAYLAND_DISPLAY"] = socket_name
        if "ASAN_OPTIONS" in env:   # libwayland's and libdecor's blocks, none of ours
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        game = s.start_game(binary, cwd=source, env=env, wait_window=False)
        # Its window is in weston's output; the game's own X window would
        # mean it is not on Wayland at all.
        time.sleep(3)
        check(game.proc.poll() is None, "the game ended under weston: %s" % game.proc.returncode)
        check(s.run(["xdotool", "search", "--all", "--pid", str(game.pid)], check=False).split() == [],
              "the game made an X window: it is not on Wayland")
        weston.kill()
        status = game.wait_exit(PATIENCE)
        check(status == 1, "the compositor killed: status %s, %r" % (status, game.stderr_text()))
    log("the Wayland compositor killed -> status 1 ok")


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "prlimit")
    binary, source = sys.argv[1], sys.argv[2]
    assets = Assets(os.path.join(source, "sozai"))
    stopped_display(binary, source, assets)
    stalled_fuse_read(binary, source)
    silent_session_bus(binary, source)
    out_of_descriptors(binary, source)
    if have_tools("weston"):
        compositor_killed(binary, source)
    else:
        log("compositor killed: skipped, no weston")


main(test)
