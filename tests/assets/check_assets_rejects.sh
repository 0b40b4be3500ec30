#!/usr/bin/env bash
# Shows that check_assets.sh catches each fault it is there for: every case
# spoils one file of a copy of sozai/ and expects the check to fail with the
# matching message. Needs what check_assets.sh needs.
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
  "light panel|convert select2.png -fill 'rgb(230,230,230)' -draw 'rectangle 20,45 130,115' PNG32:select2.png|select2.png is too light"
  "short music|sox bgm.mp3 m.mp3 trim 0 20 fade 0 20 2 && mv m.mp3 bgm.mp3|bgm.mp3 lasts"
  "silent music|sox bgm.mp3 m.mp3 vol 0.001 && mv m.mp3 bgm.mp3|bgm.mp3 has only"
  "lead-in|sox bgm.mp3 m.mp3 pad 1.5 0 && mv m.mp3 bgm.mp3|starts with a lead-in"
  "cut off loud|sox bgm.mp3 m.mp3 trim 0 41.3 && mv m.mp3 bgm.mp3|cut off while still loud"
  "wrong rate|sox bgm.mp3 -r 32000 m.mp3 && mv m.mp3 bgm.mp3|sampled at 32000 Hz"
)

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name cmd want <<<"$c"
  rm -rf "$work/s" && cp -r "$src" "$work/s"
  if ! (cd "$work/s" && eval "$cmd") >/dev/null 2>&1; then
    echo "SETUP FAILED: $name"; failed=1; continue
  fi
  out=$("$here/check_assets.sh" "$work/s" 2>&1)
  rc=$?
  if [ $rc -eq 0 ]; then
    echo "NOT CAUGHT: $name"; failed=1
  elif ! grep -qF -- "$want" <<<"$out"; then
    echo "WRONG MESSAGE: $name (want '$want')"; echo "$out"; failed=1
  else
    echo "caught: $name"
  fi
done
exit $failed
