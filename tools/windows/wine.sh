#!/usr/bin/env bash
# The one wine set-up for running Windows tests: a prefix of its own, made on
# first use, that sees nothing of the host but one folder.
#
#   wine.sh start           make the prefix if needed and start its server
#   wine.sh stop            end the server and every program still in it
#   wine.sh run PROG ARGS   run a Windows program (CMAKE_CROSSCOMPILING_EMULATOR
#                           "wine.sh;run"), named by its Windows path or its
#                           host path in the mapped folder; starts the server
#                           when none runs
#   wine.sh path HOSTPATH   the Windows path of a host path in the mapped folder
#
# In the prefix, wine's Z: drive (the host's whole file system) is gone, and so
# are the links from the user's folders to the host's home: a Windows player
# has none of the host's files or fonts. One drive, PALVO_WINE_DRIVE (default
# S:), maps PALVO_WINE_ROOT (default the source tree) and nothing else.
# Wine still opens a file named by its absolute Unix path, so what a program
# is given goes as its Windows path ("path" below), as on Windows.
# APPDATA and LOCALAPPDATA come from the caller's environment as Windows paths
# (wine would otherwise overwrite them from the registry), or default to the
# prefix's own folders.
#
# One server (wineserver -p) serves every program of a test pass, so each
# program does not pay wine's start-up; it ends by itself PALVO_WINE_LINGER
# seconds (default 120) after its last program, should "stop" never come.
# PALVO_WINE_SESSION=N runs the program in a session of its own (a server
# and registry of its own over the same C: drive), as on another machine:
# its named objects, such as the game's one-copy mutex, do not meet those of
# other sessions, so tests can run side by side.
# DISPLAY is the caller's (a private Xvfb; unset for none). Environment:
# PALVO_WINE_PREFIX (default build-windows/wine-test), BUILD_WINDOWS_DIR.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${BUILD_WINDOWS_DIR:-$root/build-windows}
base=${PALVO_WINE_PREFIX:-$out/wine-test}
export WINEPREFIX=$base
mapped=${PALVO_WINE_ROOT:-$root}
drive=${PALVO_WINE_DRIVE:-s}
drive=${drive,,}
drive=${drive%:}
linger=${PALVO_WINE_LINGER:-120}

die() { echo "wine.sh: $*" >&2; exit 1; }

# The Windows path of a host path under the mapped folder, by text alone (no
# wine start). Paths need not exist.
win_path() {
  local p=$1 top=${mapped%/}
  case $p in /*) ;; *) p=$PWD/$p ;; esac
  case $p/ in
    "$top"/*) ;;
    *) die "$1 is not under the mapped folder $top" ;;
  esac
  p=${p#"$top"}
  p=${p#/}
  p=${p//\//\\}
  printf '%s:\\%s\n' "${drive^^}" "$p"
}

# What every wine call needs. Debian's wine keeps the server's socket under
# TMPDIR, so all calls of a pass must agree on one, whatever TMPDIR the test
# was given; it stays inside the prefix.
wine_env() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
  export TMPDIR=$WINEPREFIX/.server
  mkdir -p "$TMPDIR"
  unset WAYLAND_DISPLAY
}

# The prefix, made once; a lock keeps parallel first uses from racing.
ensure_prefix() {
  [ -f "$WINEPREFIX/.palvo-ready" ] && return 0
  mkdir -p "$WINEPREFIX"
  exec 9>"$WINEPREFIX/.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.palvo-ready" ]; then
    # Debian's wine, installed as the library scripts install their tools.
    # shellcheck source=SCRIPTDIR/../deps/debian_sources.sh
    (. "$here/../deps/debian_sources.sh" && install_missing wine wine64) >&2 ||
      die "cannot install wine (Debian packages wine wine64)"
    wine_env
    # No display while it is made: wineboot then shows no window.
    DISPLAY='' wineboot -i >/dev/null 2>&1 9>&- || die "wineboot could not make $WINEPREFIX"
    wineserver -w 9>&-
    rm -f "$WINEPREFIX/dosdevices/z:"
    # Folders of the prefix's own in place of links to the host's home.
    local link
    while IFS= read -r -d '' link; do
      rm -f "$link" && mkdir -p "$link"
    done < <(find "$WINEPREFIX/drive_c/users" -maxdepth 2 -type l -print0)
    touch "$WINEPREFIX/.palvo-ready"
  fi
  exec 9>&-
}

# Session N: the prefix's registry copied as it was made, its C: drive the
# prefix's own.
ensure_session() {
  local n=$1 dir=$base/session-$1
  case $n in *[!0-9]*|'') die "PALVO_WINE_SESSION must be a number, not $n" ;; esac
  if [ ! -f "$dir/.palvo-ready" ]; then
    exec 9>"$base/.lock"
    flock 9
    if [ ! -f "$dir/.palvo-ready" ]; then
      rm -rf "$dir"
      mkdir -p "$dir/dosdevices"
      cp -p "$base"/*.reg "$base/.update-timestamp" "$dir/"
      ln -s "$base/drive_c" "$dir/dosdevices/c:"
      touch "$dir/.palvo-ready"
    fi
    exec 9>&-
  fi
  WINEPREFIX=$dir
  wine_env
}

map_drive() {
  [ -d "$mapped" ] || die "the mapped folder $mapped does not exist"
  local link=$WINEPREFIX/dosdevices/$drive:
  [ "$(readlink "$link" 2>/dev/null)" = "$mapped" ] || ln -sfn "$mapped" "$link"
  # Should wine ever bring it back (a prefix update), it goes again.
  rm -f "$WINEPREFIX/dosdevices/z:"
}

# The server's process id, found by the folder it runs in (the socket's).
server_pid() {
  local name dir pid
  name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 1
  for dir in "$TMPDIR/$name"/server-*; do
    [ -d "$dir" ] || continue
    for pid in $(pgrep -x wineserver64 2>/dev/null; pgrep -x wineserver 2>/dev/null); do
      [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$dir" ] && { echo "$pid"; return 0; }
    done
  done
  return 1
}

stop_server() {
  # A server left by a killed pass, with its programs: asked to end, then
  # killed by its id should it not answer.
  timeout 15 wineserver -k >/dev/null 2>&1 || true
  timeout 15 wineserver -w >/dev/null 2>&1 || true
  local pid
  if pid=$(server_pid); then
    kill -KILL "$pid" 2>/dev/null || true
  fi
}

# Starts the server unless one runs. Each new server boots the session,
# which writes APPDATA and LOCALAPPDATA into the registry, and wine puts
# those over the caller's: they go before any program sees them. The lock
# holds other calls back until then.
start_server() {
  exec 9>"$WINEPREFIX/.lock"
  flock 9
  if wineserver "-p$linger" >/dev/null 2>&1 9>&-; then
    local v
    for v in APPDATA LOCALAPPDATA; do
      DISPLAY='' wine reg delete 'HKCU\Volatile Environment' /v "$v" /f >/dev/null 2>&1 9>&- || true
    done
  fi
  exec 9>&-
}

program_env() {
  # Windows paths from the caller, or the prefix's own folders.
  local user
  user=$(id -un)
  export APPDATA=${APPDATA:-"C:\\users\\$user\\AppData\\Roaming"}
  export LOCALAPPDATA=${LOCALAPPDATA:-"C:\\users\\$user\\AppData\\Local"}
}

command=${1:-}
[ $# -gt 0 ] && shift
case $command in
  start)
    wine_env
    ensure_prefix
    map_drive
    # Anything left by a killed pass, in any session, goes first.
    "$0" stop
    start_server
    ;;
  stop)
    [ -d "$base" ] || exit 0
    for WINEPREFIX in "$base" "$base"/session-*; do
      [ -d "$WINEPREFIX" ] || continue
      wine_env
      stop_server
    done
    ;;
  run)
    [ $# -gt 0 ] || die "usage: wine.sh run PROGRAM [ARGS...]"
    wine_env
    ensure_prefix
    [ -z "${PALVO_WINE_SESSION:-}" ] || ensure_session "$PALVO_WINE_SESSION"
    map_drive
    start_server
    program_env
    # With no Z: drive wine finds a program only by its Windows path.
    program=$1
    shift
    case $program in /*) program=$(win_path "$program") ;; esac
    exec wine "$program" "$@"
    ;;
  path)
    [ $# -eq 1 ] || die "usage: wine.sh path HOSTPATH"
    win_path "$1"
    ;;
  *)
    echo "usage: $0 start | stop | run PROGRAM [ARGS...] | path HOSTPATH" >&2
    exit 2
    ;;
esac
