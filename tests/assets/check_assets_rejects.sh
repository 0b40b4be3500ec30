#!/usr/bin/env bash
# Shows that check_assets.sh catches each fault it is there for: every case
# spoils one file of a copy of sozai/ and expects the check to fail with the
# matching message. The cases run side by side, one a core, each in its own
# copy. Needs what check_assets.sh needs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${1:-sozai}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | shell command run inside the copy | expected message fragment
cases=(
  "palette picture|convert puzzle2.png PNG8:puzzle2.png|puzzle2.png is not true colour"
  "grey picture|convert puzzle5.png -colorspace Gray PNG8:puzzle5.png|puzzle5.png is not true colour"
  "wrong size|convert start.png -resize 151x50! PNG32:start.png|start.png is 151x50, want 150x50"
  "title too big|convert title.png -extent 640x250 PNG32:title.png|title.png is 640x250, at most"
  "missing file|rm hint.png|hint.png is missing"
  "undecodable|head -c 300 frame02.png > f && mv f frame02.png|frame02.png does not decode"
  "black without alpha|convert gameover1.png -background 'rgb(0,0,0)' -alpha remove PNG24:gameover1.png|gameover1.png has no alpha but holds pure black"
  "see-through tile|convert puzzle3.png -alpha set -region 5x5+0+0 -alpha transparent PNG32:puzzle3.png|puzzle3.png has transparent pixels"
  "flat tile|convert puzzle5.png -fill 'rgb(60,100,150)' -draw 'rectangle 140,200 279,299' PNG24:puzzle5.png|puzzle5.png has flat tiles [9]"
  "look-alike tiles|convert puzzle6.png \\( +clone -crop 140x100+0+100 \\) -geometry +280+100 -composite PNG24:puzzle6.png|puzzle6.png has look-alike tiles [(4, 6)]"
  "hole in frame|convert frame01.png -region 3x3+100+5 -alpha transparent PNG32:frame01.png|frame01.png: moulding not solid"
  "light panel|convert select2.png -fill 'rgb(230,230,230)' -draw 'rectangle 20,45 130,115' PNG32:select2.png|select2.png is too light behind the countdown"
  "label under the mute sign|convert select2.png -fill 'rgb(224,228,248)' -draw 'rectangle 70,480 80,488' PNG24:select2.png|select2.png is too light behind the mute sign"
  "short music|sox bgm.mp3 m.mp3 trim 0 20 fade 0 20 2 && mv m.mp3 bgm.mp3|bgm.mp3 lasts"
  "silent music|sox bgm.mp3 m.mp3 vol 0.001 && mv m.mp3 bgm.mp3|bgm.mp3 has only"
  "lead-in|sox bgm.mp3 m.mp3 pad 1.5 0 && mv m.mp3 bgm.mp3|starts with a lead-in"
  "cut off loud|sox bgm.mp3 m.mp3 trim 0 41.3 && mv m.mp3 bgm.mp3|cut off while still loud"
  "wrong rate|sox bgm.mp3 -r 32000 m.mp3 && mv m.mp3 bgm.mp3|sampled at 32000 Hz"
)

# Runs case $1 in $work/$1; its verdict goes to $work/$1.out, a failure also
# leaves $work/$1.failed.
run_case() {
  local i=$1 name cmd want out rc
  IFS='|' read -r name cmd want <<<"${cases[$i]}"
  cp -r "$src" "$work/$i"
  if ! (cd "$work/$i" && eval "$cmd") >/dev/null 2>&1; then
    echo "SETUP FAILED: $name" >"$work/$i.out"; touch "$work/$i.failed"; return
  fi
  out=$("$here/check_assets.sh" "$work/$i" 2>&1)
  rc=$?
  if [ $rc -eq 0 ]; then
    echo "NOT CAUGHT: $name" >"$work/$i.out"; touch "$work/$i.failed"
  elif ! grep -qF -- "$want" <<<"$out"; then
    printf '%s\n%s\n' "WRONG MESSAGE: $name (want '$want')" "$out" >"$work/$i.out"; touch "$work/$i.failed"
  else
    echo "caught: $name" >"$work/$i.out"
  fi
  rm -rf "${work:?}/$i"
}

jobs_max=$(nproc 2>/dev/null || echo 2)
for i in "${!cases[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  run_case "$i" &
done
wait

failed=0
for i in "${!cases[@]}"; do
  cat "$work/$i.out" 2>/dev/null || { echo "NO VERDICT: ${cases[$i]%%|*}"; failed=1; }
  [ -e "$work/$i.failed" ] && failed=1
done
exit $failed
