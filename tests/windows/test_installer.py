#!/usr/bin/env python3
"""The installer as a player (or a deployment tool) runs it, silently (/S):
the game's files land in %LOCALAPPDATA%\\Programs\\PALVO puzzle, the same as
the zip's; a Start-menu shortcut and an Apps & features entry appear; the
shortcut starts the installed game; and the entry's quiet uninstall takes
all of it away again, but not the player's own pictures in %APPDATA%.

Usage: test_installer.py SOURCE_DIR ZIP SETUP_EXE
"""
import hashlib
import os
import shutil
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_e2e import *  # noqa: E402,F401,F403

KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\palvo-puzzle"
NAME = "PALVO puzzle"


def tree(top):
    """Every file and folder under top, relative, with a digest for files."""
    found = {}
    for folder, dirs, files in os.walk(top):
        for d in dirs:
            found[os.path.relpath(os.path.join(folder, d), top) + "/"] = None
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as fh:
                found[os.path.relpath(path, top)] = hashlib.sha256(fh.read()).hexdigest()
    return found


def registry_values(s, key):
    """The key's values as {name: data}, or None when it is not there."""
    status, out, _ = s.wine(["reg", "query", key], check=False, cwd=s.drive_c)
    if status != 0:
        return None
    values = {}
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def test():
    skip_unless_tools("Xvfb", "xdotool", "import", "xwininfo", "xprop", "wine")
    source, zip_path, setup = arguments()
    assets = Assets(os.path.join(source, "sozai"))

    with wine_session(source) as s:
        user = s.host_path(s.wine(["cmd", "/c", "echo", "%USERPROFILE%"], cwd=s.drive_c)[1].strip())
        appdata = s.wine(["cmd", "/c", "echo", "%APPDATA%"], cwd=s.drive_c)[1].strip()
        local = s.wine(["cmd", "/c", "echo", "%LOCALAPPDATA%"], cwd=s.drive_c)[1].strip()
        installed = s.host_path(local + "\\Programs\\" + NAME)
        link = s.host_path(appdata + "\\Microsoft\\Windows\\Start Menu\\Programs\\" + NAME + ".lnk")
        # The player's own picture, where the game looks first.
        own = s.host_path(appdata + "\\palvo-puzzle\\sozai\\puzzle1.png")
        os.makedirs(os.path.dirname(own))
        shutil.copy(os.path.join(source, "sozai", "puzzle2.png"), own)
        check(not os.path.exists(installed) and registry_values(s, KEY) is None,
              "the game is installed before its installer ran")
        # What is there before, Temp left out: the uninstaller runs from a
        # copy of itself there, which Windows removes at the next start.
        before = {k: v for k, v in tree(user).items() if not k.startswith("Temp")}

        downloads = os.path.join(s.drive_c, "Downloads")
        os.mkdir(downloads)
        shutil.copy(setup, downloads)
        status, _, _ = s.wine([s.windows_path(os.path.join(downloads, os.path.basename(setup))), "/S"],
                              cwd=downloads, timeout=120, check=False)
        check(status == 0, "the silent install ended with %d" % status)

        with zipfile.ZipFile(zip_path) as z:
            want = {n: hashlib.sha256(z.read(n)).hexdigest() for n in z.namelist()
                    if not n.endswith("/")}
        want.update({d + "/": None for n in want for d in
                     [os.path.dirname(n)] if d})
        got = tree(installed)
        check("uninstall.exe" in got, "no uninstall.exe in %s" % installed)
        del got["uninstall.exe"]
        check(got == want, "installed files differ from the zip's: missing %s, extra %s, changed %s"
              % (sorted(set(want) - set(got)), sorted(set(got) - set(want)),
                 sorted(n for n in want if n in got and got[n] != want[n])))
        check(os.path.isfile(link), "no Start-menu shortcut %s" % link)
        entry = registry_values(s, KEY)
        check(entry is not None, "no Apps & features entry %s" % KEY)
        windows_installed = local + "\\Programs\\" + NAME
        for name, value in (("DisplayName", NAME),
                            ("InstallLocation", windows_installed),
                            ("UninstallString", '"%s\\uninstall.exe"' % windows_installed),
                            ("QuietUninstallString", '"%s\\uninstall.exe" /S' % windows_installed)):
            check(entry.get(name) == value, "%s is %r, not %r" % (name, entry.get(name), value))
        check(entry.get("DisplayVersion", "") in os.path.basename(zip_path),
              "DisplayVersion %r is not the packages' version" % entry.get("DisplayVersion"))
        log("installed: %d files as in the zip, the shortcut and the Apps & features entry ok"
            % len([n for n in want if not n.endswith("/")]))

        # The shortcut, as the Start menu opens it: the game from its own folder.
        game = s.start(["start", "/wait", appdata + "\\Microsoft\\Windows\\Start Menu\\Programs\\"
                        + NAME + ".lnk"], cwd=s.drive_c, any_process=True)
        with open("/proc/%d/cmdline" % game.pid, "rb") as f:
            command = f.read().decode("utf-8", "replace").replace("\0", " ")
        check((windows_installed + "\\palvo-puzzle.exe").lower() in command.lower(),
              "the shortcut started %r, not the installed game" % command)
        game.move(WIDTH // 2, 5)
        game.wait_for("title screen from the installed assets", lambda im: title_score(im, assets) > 0.99)
        game.key("Escape")
        game.wait_exit(15)
        log("the shortcut starts the installed game; Escape ends it ok")

        # Apps & features' quiet uninstall. It returns at once: the work is
        # done by a copy of itself in Temp.
        quiet = entry["QuietUninstallString"]
        program, _, flag = quiet.rpartition(" ")
        status, _, _ = s.wine([program.strip('"'), flag], cwd=s.drive_c, check=False)
        check(status == 0, "the quiet uninstall ended with %d" % status)
        wait_until("the uninstaller done", lambda: not os.path.exists(installed)
                   and registry_values(s, KEY) is None, timeout=30)
        after = {k: v for k, v in tree(user).items() if not k.startswith("Temp")}
        check(not os.path.lexists(link), "the Start-menu shortcut is still there")
        check(after == before, "the uninstall left %s and took %s"
              % (sorted(set(after) - set(before)), sorted(set(before) - set(after))))
        log("uninstalled: files, shortcut and entry gone; the player's pictures kept ok")


main(test)
