#!/usr/bin/env python3
"""Started where there is no display at all: the game ends at once with
status 255 and says why in one line on stderr.

Usage: test_no_display.py GAME_BINARY SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from palvo_e2e import *  # noqa: E402,F401,F403


def test():
    binary, source = sys.argv[1], sys.argv[2]
    runtime = tempfile.mkdtemp(prefix="palvo-e2e-")
    try:
        env = base_env(runtime)     # no DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER
        proc = subprocess.Popen([binary], cwd=source, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = proc.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise Failure("still running 5 s later instead of ending with 255 "
                          "(drawing into a window nobody can see?)")
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    line = one_clear_line(err.decode("utf-8", "replace"), "no display")
    check(proc.returncode == 255, "exit status %s, not 255" % proc.returncode)
    check(out == b"", "wrote to stdout: %r" % out)
    log("no display -> 255: %s" % line)

main(test)
