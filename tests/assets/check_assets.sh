#!/usr/bin/env bash
# Checks the asset folder the game loads at start-up: every file is there,
# decodes, has the size its screen place needs, is stored as true colour,
# and the music is long enough, loud enough and loops cleanly.
# Usage: check_assets.sh [SOZAI_DIR]   (default: sozai)
# Needs: imagemagick, sox, libsox-fmt-mp3, python3-numpy.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

dir=${1:-sozai}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# file, width, height; the tiled pictures must be exactly four tiles each way.
images=(
  "puzzle1.png 400 560" "puzzle2.png 560 400" "puzzle3.png 560 400"
  "puzzle4.png 400 560" "puzzle5.png 560 400" "puzzle6.png 560 400"
  "title.png max600 max250" "start.png 150 50" "select2.png 150 600"
  "hint.png 150 100" "frame01.png 200 270" "frame02.png 270 190"
  "gameover1.png 600 300" "gameclear1.png 600 300"
)

# PNG colour type from the IHDR chunk: 2 = RGB, 6 = RGBA; 0/4 grey and
# 3 palette are what ImageMagick picks on its own and the game then keys the
# palette's darkest entry.
colour_type() { od -An -tu1 -j25 -N1 "$1" | tr -d ' '; }

# Smallest alpha (0..1) inside a crop geometry WxH+X+Y.
min_alpha() { convert "$1" -alpha extract -crop "$2" +repage -format '%[fx:minima]' info: 2>/dev/null; }

for entry in "${images[@]}"; do
  read -r name want_w want_h <<<"$entry"
  f=$dir/$name
  if [ ! -f "$f" ]; then fail "$name is missing"; continue; fi
  if ! size=$(convert "$f" -format '%w %h' info: 2>/dev/null); then
    fail "$name does not decode"; continue
  fi
  read -r w h <<<"$size"
  case $want_w in
    max*) [ "$w" -le "${want_w#max}" ] && [ "$h" -le "${want_h#max}" ] && [ "$w" -gt 0 ] ||
            fail "$name is ${w}x${h}, at most ${want_w#max}x${want_h#max} allowed" ;;
    *) [ "$w" = "$want_w" ] && [ "$h" = "$want_h" ] ||
         fail "$name is ${w}x${h}, want ${want_w}x${want_h}" ;;
  esac
  ct=$(colour_type "$f")
  case $ct in
    6) ;;
    2) # Without alpha the game leaves out pure black when drawing transparently.
       black=$(convert "$f" -fill white +opaque 'rgb(0,0,0)' \
                 -format '%[fx:int((1-mean)*w*h+0.5)]' info: 2>/dev/null)
       [ "$black" = 0 ] || fail "$name has no alpha but holds pure black pixels" ;;
    *) fail "$name is not true colour (PNG colour type $ct)" ;;
  esac
done

# Puzzle pictures are drawn opaque as tiles and transparent as the hint view:
# a see-through pixel would show the background in one and not the other.
for n in 1 2 3 4 5 6; do
  f=$dir/puzzle$n.png
  [ -f "$f" ] || continue
  a=$(min_alpha "$f" "$(convert "$f" -format '%wx%h+0+0' info: 2>/dev/null)")
  [ "$a" = 1 ] || fail "puzzle$n.png has transparent pixels (min alpha $a)"
done

# Every tile in play must have features of its own to be placed by; the
# check prints each picture's flattest tile and closest pair.
# Debian's python3 has python3-numpy; another python3 first on PATH may not.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" "$here/check_tiles.py" "$dir" || fail "some puzzle tiles cannot be told apart"

# The pictures are drawn into the frames' openings at fixed offsets; the
# moulding around the opening must be solid so no background shows between.
check_frame() {
  local f=$dir/$1 w=$2 h=$3 l=$4 t=$5 ow=$6 oh=$7
  [ -f "$f" ] || return
  local r=$((w - l - ow)) b=$((h - t - oh)) g
  for g in "${w}x${t}+0+0" "${w}x${b}+0+$((t + oh))" "${l}x${h}+0+0" "${r}x${h}+$((l + ow))+0"; do
    a=$(min_alpha "$f" "$g")
    [ "$a" = 1 ] || fail "$1: moulding not solid in $g (min alpha $a)"
  done
}
# Frame p's size and its opening, from game/layout.h.
frame_layout() {
  local fl ft fr fb pl pt pr pb
  read -r fl ft fr fb <<<"$("$py" "$here/../e2e/layout.py" FrameRects "$1")"
  read -r pl pt pr pb <<<"$("$py" "$here/../e2e/layout.py" PictureRects "$1")"
  echo "$((fr - fl)) $((fb - ft)) $((pl - fl)) $((pt - ft)) $((pr - pl)) $((pb - pt))"
}
# shellcheck disable=SC2046   # six numbers
check_frame frame01.png $(frame_layout 0)
# shellcheck disable=SC2046
check_frame frame02.png $(frame_layout 1)

# The countdown is drawn in white at its place on the panel, about
# 100 x 60 px: the panel must be dark there.
if [ -f "$dir/select2.png" ]; then
  read -r cx cy <<<"$("$py" "$here/../e2e/layout.py" CountdownPos)"
  read -r px py_ <<<"$("$py" "$here/../e2e/layout.py" SidePanelPos)"
  lum=$(convert "$dir/select2.png" -crop "100x60+$((cx - px))+$((cy - py_))" +repage -colorspace Gray \
          -format '%[fx:maxima]' info: 2>/dev/null)
  awk -v l="$lum" 'BEGIN { exit !(l < 0.35) }' ||
    fail "select2.png is too light behind the countdown (max luminance $lum)"
  # The mute sign, about 50 x 16 px of yellow text, needs the same.
  read -r mx my <<<"$("$py" "$here/../e2e/layout.py" MuteSignPos)"
  lum=$(convert "$dir/select2.png" -crop "50x16+$((mx - px))+$((my - py_))" +repage -colorspace Gray \
          -format '%[fx:maxima]' info: 2>/dev/null)
  awk -v l="$lum" 'BEGIN { exit !(l < 0.35) }' ||
    fail "select2.png is too light behind the mute sign (max luminance $lum)"
fi

# Music: 44.1 kHz, 30-90 s, at most 1.5 MB, sound throughout, a start with no
# lead-in and an ending that has died away, since the game restarts it at once.
m=$dir/bgm.mp3
if [ ! -f "$m" ]; then
  fail "bgm.mp3 is missing"
else
  bytes=$(stat -c %s "$m")
  [ "$bytes" -le 1500000 ] || fail "bgm.mp3 is $bytes bytes, more than 1.5 MB"
  if ! rate=$(soxi -r "$m" 2>/dev/null) || ! dur=$(soxi -D "$m" 2>/dev/null); then
    fail "bgm.mp3 does not decode"
  else
    [ "$rate" = 44100 ] || fail "bgm.mp3 is sampled at $rate Hz, want 44100"
    awk -v d="$dur" 'BEGIN { exit !(d >= 30 && d <= 90) }' || fail "bgm.mp3 lasts $dur s, want 30-90"
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    # Drop every pause longer than half a second below -40 dB; what is left
    # is the music that actually sounds.
    sox "$m" "$tmp/voiced.wav" silence 1 0.02 1% -1 0.5 1% 2>/dev/null
    voiced=$(soxi -D "$tmp/voiced.wav" 2>/dev/null || echo 0)
    awk -v d="$voiced" 'BEGIN { exit !(d >= 30) }' || fail "bgm.mp3 has only $voiced s of sound"
    rms() { sox "$m" -n trim "$@" stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'; }
    all=$(rms 0)
    head=$(rms 0 0.5)
    tail=$(rms "$(awk -v d="$dur" 'BEGIN { print d - 0.25 }')")
    awk -v a="$all" -v s="$head" 'BEGIN { exit !(s > 0.3 * a) }' ||
      fail "bgm.mp3 starts with a lead-in (first 0.5 s RMS $head against $all)"
    awk -v a="$all" -v e="$tail" 'BEGIN { exit !(e < 0.25 * a) }' ||
      fail "bgm.mp3 is cut off while still loud (last 0.25 s RMS $tail against $all)"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures asset check(s) failed in $dir"
  exit 1
fi
echo "all assets in $dir pass"
