#!/usr/bin/env bash
# SIGTERM and SIGINT reach the real game in every scene, and while it is
# minimised: each time it ends normally, with status 0. Runs its own Xvfb and
# window manager; the screens are told apart by the fixture assets' colours.
# Usage: signal_test.sh GAME_BINARY FIXTURE_WRITER XPIXEL
set -uo pipefail
game=$(realpath "$1") writer=$(realpath "$2") xpixel=$(realpath "$3")
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d -t palvo-signal-XXXXXX)
mkdir -m 700 "$work/run"   # locks of our own (runtime and temporary folder): other tests may run a copy too
xvfb_pid="" wm_pid="" game_pid=""

cleanup() {
  [ "$BASHPID" = $$ ] || return 0   # not in the game's subshell
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$writer" "$work" "$top" || { echo "cannot write fixture assets"; exit 1; }

. "$top/tests/e2e/xvfb.sh"
start_xvfb "$work" -screen 0 1024x768x24 -nolisten tcp -noreset || exit 1
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

# Screen places from game/layout.h.
layout() { python3 "$top/tests/e2e/layout.py" "$@"; }
read -r start_x start_y <<<"$(layout centre StartButtonRect)"
read -r picture_x picture_y <<<"$(layout centre PictureRects 1)"
read -r title_x title_y <<<"$(layout TitlePicturePos)"
read -r frame_x frame_y _ <<<"$(layout FrameRects 0)"
read -r panel_x _ <<<"$(layout SidePanelPos)"
read -r result_x result_y <<<"$(layout centre ResultPictureRect)"
play_probe="$((panel_x + 10)) 300" park="$((panel_x + 50)) 300"   # the side panel: nothing clickable

# Screen -> a point and the colour it shows there (see tests/game/game_fixture.h).
declare -A probe=(
  [title]="$((title_x + 10)) $((title_y + 10)) 2040a1" [select]="$((frame_x + 7)) $((frame_y + 10)) 805011"
  [play]="$play_probe 303031" [gameclear]="$result_x $result_y 109011"
  [gameover]="$result_x $result_y 901011" [minimised]="$play_probe 303031")

wait_for_screen() {   # wid screen
  local x y colour seen
  read -r x y colour <<< "${probe[$2]}"
  for _ in $(seq 100); do
    seen=$("$xpixel" "$1" "$x" "$y" 2>/dev/null)
    [ "$seen" = "$colour" ] && return 0
    sleep 0.05
  done
  echo "  screen $2 not reached (pixel $x,$y is ${seen:-unreadable}, wanted $colour)"
  return 1
}

failures=0
for screen in title select play gameclear gameover minimised; do
  for sig in TERM INT; do
    (cd "$work" && exec env XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/run" SDL_AUDIODRIVER=dummy "$game") &
    game_pid=$!
    wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$game_pid" --name '^PALVO puzzle$' | head -1)
    ok=1
    if [ -z "$wid" ]; then
      echo "  no window"; ok=0
    else
      xdotool mousemove --window "$wid" 5 5
      wait_for_screen "$wid" title || ok=0
      if [ $ok = 1 ] && [ "$screen" != title ]; then
        xdotool mousemove --window "$wid" "$start_x" "$start_y" click 1
        wait_for_screen "$wid" select || ok=0
      fi
      if [ $ok = 1 ] && [ "$screen" != title ] && [ "$screen" != select ]; then
        xdotool mousemove --window "$wid" "$picture_x" "$picture_y" click 1
        xdotool mousemove --window "$wid" $park
        wait_for_screen "$wid" play || ok=0
      fi
      if [ $ok = 1 ]; then
        case $screen in
          gameclear) xdotool key F5; wait_for_screen "$wid" gameclear || ok=0 ;;
          gameover) xdotool key F6; wait_for_screen "$wid" gameover || ok=0 ;;
          minimised)
            xdotool windowminimize --sync "$wid" || ok=0
            sleep 0.3 ;;
        esac
      fi
    fi
    kill -s "$sig" "$game_pid"
    (sleep 5; kill -9 "$game_pid" 2>/dev/null) &
    watchdog=$!
    wait "$game_pid"
    status=$?
    kill "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
    [ "$status" = 137 ] && status="none in 5 s (killed)"
    game_pid=""
    if [ $ok = 1 ] && [ "$status" = 0 ]; then
      echo "ok   SIG$sig on $screen"
    else
      echo "FAIL SIG$sig on $screen: exit status $status"
      failures=$((failures + 1))
    fi
  done
done
[ $failures = 0 ]
