#!/usr/bin/env bash
# Measures the real game under its own Xvfb (silent audio driver) and the
# offscreen frame benchmark, and prints each figure beside its target as a
# Markdown table. See bench/README.md for what each figure means.
# Usage: bench/run.sh [--full]    --full: one-minute pacing, longer session
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
full=0
[ "${1:-}" = --full ] && full=1
if [ $full = 1 ]; then pace_s=60 session_s=120; else pace_s=15 session_s=30; fi
start_runs=21 idle_s=5

# The probe needs the DAMAGE extension's headers, and the start-up row a
# peer to stand beside: Debian's fifteen puzzle (another game, a stopwatch
# reference only). The rest comes with setup.
missing=()
for p in libxdamage-dev sgt-puzzles; do
  dpkg-query -W -f='${Status}' $p 2>/dev/null | grep -q 'install ok installed' || missing+=($p)
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
peer=/usr/games/sgt-fifteen
build=${BUILD_DIR:-build}
BUILD_DIR=$build tools/setup.sh test >/dev/null
game=$top/$build/palvo-puzzle xprobe=$top/$build/bench/xprobe frame_bench=$top/$build/bench/frame_bench
floor=$top/$build/bench/sdl_floor

work=$(mktemp -d -t palvo-bench-XXXXXX)
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/run SDL_AUDIODRIVER=dummy
pids=()
cleanup() {
  [ "$BASHPID" = $$ ] || return 0
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$top/tests/e2e/xvfb.sh"
start_xvfb "$work" -screen 0 1280x1024x24 -nolisten tcp -noreset || exit 1
pids+=("$xvfb_pid")

# Screen places from game/layout.h.
layout() { python3 "$top/tests/e2e/layout.py" "$@"; }
read -r start_x start_y <<<"$(layout centre StartButtonRect)"
read -r portrait_x portrait_y <<<"$(layout centre PictureRects 0)"
read -r landscape_x landscape_y <<<"$(layout centre PictureRects 1)"
read -r hint_x hint_y <<<"$(layout centre HintButtonRect)"
read -r board_x board_y cell_w cell_h <<<"$(layout LandscapeLayout)"
read -r panel_x _ <<<"$(layout SidePanelPos)"
park_x=$((panel_x + 50)) park_y=300   # on the side panel, on nothing clickable

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
field() { tr ' ' '\n' | sed -n "s/^$1=//p"; }
rss_mib() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
rows=()
row() { rows+=("| $1 | $2 | $3 |"); }

echo "Measuring start-up beside the SDL floor and the peer ($start_runs runs each, alternating, no window manager)..." >&2
for program in "$game" "$floor" "$peer"; do   # warm the page cache
  "$xprobe" start 1 "$top" -- "$program" >/dev/null
done
starts="" floors="" peers=""
for _ in $(seq $start_runs); do
  starts+=$("$xprobe" ready 1 "$top" -- "$game")$'\n'
  floors+=$("$xprobe" start 1 "$top" -- "$floor")$'\n'
  peers+=$("$xprobe" start 1 "$top" -- "$peer")$'\n'
done
start_ms=$(echo -n "$starts" | cut -d' ' -f1 | median)
start_cpu=$(echo -n "$starts" | cut -d' ' -f2 | median)
ready_ms=$(echo -n "$starts" | cut -d' ' -f3 | median)
floor_ms=$(echo -n "$floors" | cut -d' ' -f1 | median)
peer_ms=$(echo -n "$peers" | cut -d' ' -f1 | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
row "Start: process start → first frame presented (median of $start_runs)" "$start_ms ms (CPU used by then, all threads: $start_cpu ms)" "≤ 0.5 × peer"
row "Start: every asset loaded (second frame presented)" "$ready_ms ms" "— (after the title shows)"
row "SDL floor: the same window and renderer, one frame" "$floor_ms ms" "—"
row "Peer: sgt-fifteen's first frame" "$peer_ms ms" "—"
row "Start against the peer / the floor" "$(ratio "$start_ms" "$peer_ms") / $(ratio "$start_ms" "$floor_ms")" "≤ 0.5 / —"

# Everything else on one running copy, with a window manager so that the
# window can lose focus and be minimised.
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
(cd "$top" && exec "$game") &
game_pid=$!
pids+=($game_pid)
wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$game_pid" --name '^PALVO puzzle$' | head -1)
sleep 2
rss_start=$(rss_mib "$game_pid")
row "Resident memory after start-up (title screen, VmRSS)" "$rss_start MiB" "≤ 26 MiB"

click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.3; }
click "$start_x" "$start_y"
click "$landscape_x" "$landscape_y"     # the play screen
xdotool mousemove --window "$wid" "$park_x" "$park_y"
sleep 1

echo "Measuring play frames (5 windows of $((pace_s / 5)) s)..." >&2
samples=()
for _ in 1 2 3 4 5; do samples+=("$("$xprobe" frames "$game_pid" "$wid" $((pace_s / 5)))"); done
cpu_frame=$(printf '%s\n' "${samples[@]}" | field cpu_ms_per_frame | median)
fps_med=$(printf '%s\n' "${samples[@]}" | field fps | median)
frames_total=$(printf '%s\n' "${samples[@]}" | field frames | awk '{s += $1} END {print s}')
secs_total=$(printf '%s\n' "${samples[@]}" | field seconds | awk '{s += $1} END {print s}')
row "Play-scene frame: game CPU per frame, all threads (median of 5)" "$cpu_frame ms" "≤ 1.5 ms"
if [ $full = 1 ]; then
  minute=$("$xprobe" frames "$game_pid" "$wid" 60)
  row "Frame rate over one minute of play" "$(echo "$minute" | field fps) fps" "60 ± 1"
else
  row "Frame rate over ${secs_total%.*} s of play (median of 5: $fps_med)" \
    "$(awk -v f="$frames_total" -v s="$secs_total" 'BEGIN {printf "%.2f", f / s}') fps" "60 ± 1"
fi

echo "Playing a ${session_s} s session through every screen..." >&2
rss_samples=()
end=$((SECONDS + session_s))
next_sample=$SECONDS
while [ $SECONDS -lt $end ]; do
  # A burst of presses over the board, the hint held, then a way out.
  for cell in 0 1 2 3 7 6 5 4 8 9 10 11 15 14 13 12; do
    xdotool mousemove --window "$wid" $((board_x + cell % 4 * cell_w + cell_w / 2)) \
      $((board_y + cell / 4 * cell_h + cell_h / 2)) click 1
  done
  xdotool mousemove --window "$wid" "$hint_x" "$hint_y" mousedown 1 sleep 0.2 mouseup 1
  case $((RANDOM % 3)) in
    0) xdotool key F5 ;;
    1) xdotool key F6 ;;
    2) xdotool key F1 ;;
  esac
  sleep 0.2
  xdotool key Return
  sleep 0.2
  if [ $((RANDOM % 2)) = 1 ]; then click "$landscape_x" "$landscape_y"; else click "$portrait_x" "$portrait_y"; fi
  if [ $SECONDS -ge $next_sample ]; then
    rss_samples+=("$(rss_mib "$game_pid")")
    next_sample=$((SECONDS + 2))
  fi
done
xdotool mousemove --window "$wid" "$park_x" "$park_y"
sleep 1
rss_end=$(rss_mib "$game_pid")
rss_spread=$(printf '%s\n' "${rss_samples[@]}" "$rss_end" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.1f–%.1f", lo, hi}')
row "Resident memory after a ${session_s} s session of games (VmRSS)" "$rss_end MiB" "≤ 26 MiB"
# Where the resident memory goes: every mapping's Rss, grouped.
rss_breakdown=$(awk '
  /^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6) ? $6 : "[anonymous]"
    if (name ~ /\.so/) {sub(/.*\//, "", name); sub(/\.so.*/, ".so", name)}
    else if (name ~ /SYSV/) name = "X shared-memory framebuffer"
    else if (name ~ /\.(ttf|ttc|otf)$/) name = "font file " name}
  /^Rss:/ {kib[name] += $2}
  END {for (n in kib) if (kib[n] >= 256) printf "%8.1f MiB  %s\n", kib[n] / 1024, n}' \
  "/proc/$game_pid/smaps" | sort -rg)
row "Resident memory during that session, min–max of ${#rss_samples[@]} samples" "$rss_spread MiB" "flat"

echo "Measuring a minimised and an unfocused window (${idle_s} s each)..." >&2
xdotool windowminimize --sync "$wid"
sleep 1
minimised=$("$xprobe" frames "$game_pid" "$wid" $idle_s)
xdotool windowactivate --sync "$wid"
sleep 1
"$xprobe" window &
pids+=($!)
other=$(timeout 10 xdotool search --sync --onlyvisible --name '^xprobe-other$' | head -1)
xdotool windowactivate --sync "$other"
sleep 1
unfocused=$("$xprobe" frames "$game_pid" "$wid" $idle_s)
xdotool windowactivate --sync "$wid"
sleep 1
resumed=$("$xprobe" frames "$game_pid" "$wid" 1 | field frames)
idle() { echo "$1" | awk '{for (i = 1; i <= NF; i++) {split($i, kv, "="); v[kv[1]] = kv[2]}
  printf "%s ms CPU, %s wake-ups (tid:thread:count %s), %s frames", v["cpu_ms"], v["wakeups"],
    v["per_thread_wakeups"], v["frames"]}'; }
row "Minimised, over ${idle_s} s" "$(idle "$minimised")" "0 CPU, 0 wake-ups"
row "Unfocused, over ${idle_s} s" "$(idle "$unfocused")" "0 CPU, 0 wake-ups"
row "Frames in the first second after focus returns" "$resumed" "≈ 60"

echo "Running the offscreen frame benchmark..." >&2
mkdir -m 700 "$work/bench-run"   # its own lock: a copy above may still be ending
bench_out=$(SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=$work/bench-run \
  TMPDIR=$work/bench-run "$frame_bench" --benchmark_format=console 2>/dev/null)
allocs=$(echo "$bench_out" | awk '/BM_PlayFrame/ {for (i = 1; i <= NF; i++) if ($i ~ /^allocs_per_frame=/) {sub(/.*=/, "", $i); print $i}}')
pct=$(echo "$bench_out" | awk '/BM_PlayFrame/ {for (i = 1; i <= NF; i++) if ($i ~ /^frames_with_allocs_pct=/) {sub(/.*=/, "", $i); print $i}}')
row "Heap allocations per frame in steady play (offscreen: malloc on the game thread)" "$allocs (in $pct % of frames)" "— (the countdown's text, rendered each frame)"

echo "| Figure | Measured | Target |"
echo "|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Resident memory after the session by mapping (≥ 0.25 MiB each):"
echo '```'
echo "$rss_breakdown"
echo '```'
echo
echo "Offscreen benchmark (software renderer, no window system):"
echo '```'
echo "$bench_out" | grep -E '^(BM_|Benchmark|-)'
echo '```'
