#!/usr/bin/env bash
# Makes the README's screenshots from a real run of the game: a private Xvfb
# display, the built binary, xdotool for the clicks and ImageMagick's import.
# Usage: tools/screenshots.sh [path/to/palvo-puzzle]   (default build/palvo-puzzle)
# Writes docs/title.png, docs/select.png, docs/play.png, docs/clear.png.
set -euo pipefail
cd "$(dirname "$0")/.."
game=${1:-build/palvo-puzzle}
[ -x "$game" ] || { echo "no game binary at $game: run ./play.sh or ./test.sh first" >&2; exit 1; }
for tool in Xvfb xdotool import xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/setup.sh test installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

"$game" &
pids+=($!)
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^PALVO puzzle$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the game's window did not show" >&2; exit 1; }
left=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
top=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')

layout() { python3 tests/e2e/layout.py "$@"; }   # screen places from game/layout.h
click() { xdotool mousemove $((left + $1)) $((top + $2)) click 1; sleep 0.5; }
key() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; sleep 0.5; }
shoot() {
  import -silent -window root -crop "800x600+$left+$top" +repage "docs/$1.png"
  echo "docs/$1.png"
}

xdotool mousemove $((left + 400)) $((top + 5))   # keys go to the window under the pointer
sleep 1
shoot title
click $(layout centre StartButtonRect)
shoot select
click $(layout centre PictureRects 0)     # the first picture
# Two seconds in, so the countdown has started to run.
sleep 2
shoot play
key F5
shoot clear
key Escape
