#!/usr/bin/env python3
"""The Debian package from build to purge: tools/make_deb.sh makes
palvo-puzzle_<version>_<arch>.deb; lintian finds no error and no warning in
it; appstreamcli, desktop-file-validate and man accept what it ships; apt-get
installs it; /usr/games/palvo-puzzle started from an empty folder shows the
title screen from the installed assets; purging it leaves none of its files.

It changes the system, so it runs only as root with CI=true or
PALVO_TEST_PACKAGE=1, and skips (77) otherwise. The package is purged even
when a check fails.

Usage: test_package.py SOURCE_DIR BUILD_DIR VERSION
"""
import fnmatch
import gzip
import os
import signal
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from palvo_e2e import *  # noqa: E402,F401,F403

PACKAGE = "palvo-puzzle"
APP_ID = "org.palvo.puzzle"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def run(argv, **kw):
    """Runs argv; its output (both streams) as text, or Failure with it."""
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)
    out = result.stdout.decode("utf-8", "replace")
    check(result.returncode == 0, "%s failed (%d):\n%s" % (" ".join(argv), result.returncode,
                                                          out[-4000:]))
    return out


def tags(output, kinds=("E", "W")):
    return [line for line in output.splitlines() if line[:2] in {k + ":" for k in kinds}]


def package_files():
    result = subprocess.run(["dpkg-query", "-L", PACKAGE], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return [p for p in result.stdout.decode().splitlines()
            if os.path.isfile(p) or os.path.islink(p)]


def installed_status():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return result.stdout.decode().strip() if result.returncode == 0 else ""


def build(source, build_dir, version):
    run([os.path.join(source, "tools", "make_deb.sh")], env=dict(os.environ, BUILD_DIR=build_dir))
    arch = run(["dpkg", "--print-architecture"]).strip()
    deb = os.path.join(build_dir, "%s_%s_%s.deb" % (PACKAGE, version, arch))
    check(os.path.isfile(deb), "make_deb.sh made no %s" % os.path.basename(deb))
    log("built %s" % os.path.basename(deb))
    return deb


def check_fields(deb, version, source):
    fields = dict(line.split(": ", 1) for line in
                  run(["dpkg-deb", "-f", deb, "Package", "Version", "Section", "Depends"]).splitlines())
    check(fields.get("Version") == version, "Version %r, not %s" % (fields.get("Version"), version))
    check(fields.get("Section") == "games", "Section %r" % fields.get("Section"))
    depends = [d.strip() for d in fields.get("Depends", "").split(",")]
    names = {alt.split()[0] for d in depends for alt in d.split("|") if alt.strip()}
    # Some from dpkg-shlibdeps, the rest added by hand.
    for need in ("libc6", "libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libpng16-16",
                 "fonts-ipafont-gothic", "python3", "python3-pil"):
        check(need in names, "Depends lacks %s: %s" % (need, fields.get("Depends")))

    listed = run(["dpkg-deb", "-c", deb]).splitlines()
    paths = {line.split()[-1].lstrip(".") for line in listed if not line.startswith("d")}
    expected = {"/usr/games/palvo-puzzle",
                "/usr/share/applications/%s.desktop" % APP_ID,
                "/usr/share/metainfo/%s.metainfo.xml" % APP_ID,
                "/usr/share/man/man6/palvo-puzzle.6.gz",
                "/usr/share/doc/palvo-puzzle/copyright",
                "/usr/share/doc/palvo-puzzle/changelog.gz"}
    expected |= {"/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID) for n in ICON_SIZES}
    expected |= {"/usr/share/games/palvo-puzzle/sozai/" + name
                 for name in os.listdir(os.path.join(source, "sozai"))}
    check(expected <= paths, "not in the package: %s" % sorted(expected - paths))
    outside = [p for p in paths if not p.startswith(("/usr/games/", "/usr/share/"))]
    check(not outside, "files outside /usr/games and /usr/share: %s" % outside)
    log("fields and contents ok")


def check_lintian(deb):
    result = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", deb],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = result.stdout.decode("utf-8", "replace")
    bad = tags(out)
    check(result.returncode == 0 and not bad, "lintian:\n%s" % out)
    for line in tags(out, ("I", "P", "X", "O")):
        log("lintian kept: %s" % line)
    log("lintian: no errors, no warnings")


def words(text):
    return " ".join(text.split())


def check_licence(source, share, component):
    """One licence said three ways: LICENSE in the source, the package's
    copyright file (Debian calls MIT "Expat") and the metainfo (SPDX)."""
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
        licence = words(f.read())
    with open(os.path.join(share, "doc", PACKAGE, "copyright"), encoding="utf-8") as f:
        stanzas = [s for s in f.read().split("\n\n") if s.strip()]
    # The source's copyright file also names what only the other builds use
    # (the browser's font): such a stanza may have a licence of its own, as
    # long as the package ships none of its files.
    shipped = [os.path.basename(os.path.join(d, f)) for d, _, fs in os.walk(os.path.dirname(share))
               for f in fs]
    named = []
    for st in stanzas:
        fields = dict(line.split(":", 1) for line in st.splitlines() if line[:1].strip() and ":" in line)
        if "License" not in fields:
            continue
        patterns = fields.get("Files", "").split()
        theirs = [f for pat in patterns if pat != "*" for f in shipped
                  if fnmatch.fnmatch(f, os.path.basename(pat))]
        if fields["License"].strip() != "Expat" and (not patterns or "*" in patterns or theirs):
            named.append(fields["License"].strip())
    check(not named, "copyright: licences other than Expat for what the package ships: %s" % named)
    texts = [words("\n".join(line.strip() for line in st.splitlines()[1:] if line.strip() != "."))
             for st in stanzas if st.startswith("License:")]
    check(texts and all(t and t in licence for t in texts),
          "the copyright file's licence text is not the one in LICENSE")
    check(component.findtext("project_license") == "MIT",
          "metainfo project_license %r" % component.findtext("project_license"))


def check_shipped_files(deb, version, source, tmp):
    """The metadata as it is in the package, not as it is in the tree."""
    root = os.path.join(tmp, "root")
    run(["dpkg-deb", "-x", deb, root])
    share = os.path.join(root, "usr", "share")

    metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
    out = run(["appstreamcli", "validate", "--no-net", metainfo])
    check(not tags(out), "appstreamcli validate:\n%s" % out)
    component = ET.parse(metainfo).getroot()
    check(component.findtext("id") == APP_ID, "metainfo id %r" % component.findtext("id"))
    check(component.findtext("launchable") == APP_ID + ".desktop", "metainfo launchable")
    release = component.find("releases/release")
    check(release is not None and release.get("version") == version,
          "the newest metainfo release is not %s" % version)
    log("appstreamcli validate --no-net: %s" % out.strip().splitlines()[-1])

    out = run(["desktop-file-validate", os.path.join(share, "applications", APP_ID + ".desktop")])
    check(not out.strip(), "desktop-file-validate: %s" % out)

    page = os.path.join(share, "man", "man6", "palvo-puzzle.6.gz")
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    # The same call lintian makes for its man-page checks: any groff warning shows.
    warnings = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    check(warnings.returncode == 0 and not warnings.stderr.strip(),
          "man --warnings: %s" % warnings.stderr.decode(errors="replace"))
    text = run(["man", "-l", page], env=env)
    for needed in ("palvo-puzzle - ", "PALVO puzzle " + version, "/usr/share/games/palvo-puzzle/sozai/",
                   "EXIT STATUS", "Escape"):
        check(needed in text, "the man page lacks %r" % needed)

    check_licence(source, share, component)

    with gzip.open(os.path.join(share, "doc", PACKAGE, "changelog.gz"), "rt") as f:
        top = f.readline()
    check(top.startswith("%s (%s) " % (PACKAGE, version)), "changelog starts %r" % top)
    log("metainfo, desktop entry, man page and changelog ok")


def play_installed(source, tmp):
    assets = Assets(os.path.join(source, "sozai"))
    with session() as s:
        # Nothing of this user's own may stand in for the installed assets.
        env = dict(s.env, XDG_DATA_HOME=tempfile.mkdtemp(dir=s.tmp))
        title_from_anywhere(s, "/usr/games/palvo-puzzle", assets, env)
    log("installed game started from an empty folder shows the title ok")


def install_play_purge(deb, source, tmp):
    files = []
    try:
        run(APT + ["install", "--no-install-recommends", os.path.abspath(deb)], env=APT_ENV)
        check(installed_status() == "install ok installed", "not installed: %r" % installed_status())
        files = package_files()
        check("/usr/games/palvo-puzzle" in files, "dpkg does not list /usr/games/palvo-puzzle")
        log("installed: %d files" % len(files))
        play_installed(source, tmp)
    finally:
        # Also after a half-done install.
        files = files or package_files()
        if installed_status():
            run(APT + ["purge", PACKAGE], env=APT_ENV)
    check(installed_status() in ("", "unknown ok not-installed"),
          "still known to dpkg after purge: %r" % installed_status())
    left = [p for p in files + ["/usr/share/games/palvo-puzzle", "/usr/share/doc/palvo-puzzle"]
            if os.path.lexists(p)]
    check(not left, "left behind after purge: %s" % left)
    log("purged; none of its files left")


def terminated(signum, frame):
    raise Failure("terminated")


def test():
    if os.environ.get("CI") != "true" and os.environ.get("PALVO_TEST_PACKAGE") != "1":
        log("SKIP: installs a package system-wide; runs with CI=true or PALVO_TEST_PACKAGE=1")
        sys.exit(SKIP)
    source, build_dir, version = sys.argv[1], sys.argv[2], sys.argv[3]
    check(os.geteuid() == 0, "installing the package needs root")
    missing = [t for t in ("lintian", "appstreamcli", "desktop-file-validate", "man", "dpkg-deb",
                           "Xvfb", "xdotool", "import", "xwininfo") if not have_tools(t)]
    check(not missing, "missing tools (tools/setup.sh test installs them): %s" % missing)
    check(installed_status() in ("", "unknown ok not-installed"),
          "%s is already on this system (%s): remove it first, the test would purge it"
          % (PACKAGE, installed_status()))
    # Stopped with kill (or Ctrl-C, which Python turns into an exception):
    # still purge on the way out.
    signal.signal(signal.SIGTERM, terminated)

    deb = build(source, build_dir, version)
    check_fields(deb, version, source)
    check_lintian(deb)
    with tempfile.TemporaryDirectory(prefix="palvo-deb-") as tmp:
        check_shipped_files(deb, version, source, tmp)
        install_play_purge(deb, source, tmp)


main(test)
