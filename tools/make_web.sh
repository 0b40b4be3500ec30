#!/usr/bin/env bash
# Makes the browser version: build-web/site/, a folder any static web host
# can serve as it is (index.html, the game's wasm and its files), with a
# gzip copy (.gz) beside each file that gzip makes smaller, for hosts that
# send those to browsers that take them. Try it with
#   python3 -m http.server -d build-web/site
# and open the address it prints (127.0.0.1 or localhost: the one-copy lock
# needs a secure origin, which a plain-HTTP host elsewhere is not).
#
# The libraries come from tools/web/build_deps.sh (built once, then reused).
# Environment: JOBS (default nproc).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$root/build-web
site=$out/site
page=$root/platform/os/web/page
jobs=${JOBS:-$(nproc)}
say() { echo "make_web: $*"; }

JOBS=$jobs "$root/tools/web/build_deps.sh"
"$root/tools/web/make_font.py" --check

cd "$root"
cmake --preset web >"$out/configure.log" 2>&1 || { tail -30 "$out/configure.log" >&2; exit 1; }
cmake --build --preset web -j "$jobs"

rm -rf "$site"
mkdir -p "$site/sozai" "$site/font"
cp "$out/build/palvo-puzzle.js" "$out/build/palvo-puzzle.wasm" "$page/index.html" "$page/palvo.css" "$site/"
cp "$root/data/icons/hicolor/32x32/apps/org.palvo.puzzle.png" "$site/icon.png"
cp "$root"/sozai/* "$site/sozai/"
cp "$root/data/web/palvo-gothic.otf" "$root/data/web/palvo-gothic-OFL.txt" "$site/font/"
cp "$root/data/copyright" "$site/copyright.txt"
cp "$root/LICENSE" "$site/LICENSE.txt"

# The page fetches the title's files before the first frame and these after,
# in this order (a browser takes about six at a time): the selection's frames
# and what the first game needs beside its picture, the pictures, the rest.
first=(frame01.png frame02.png select2.png hint.png bgm.mp3)
later=""
for f in "${first[@]/#/$site/sozai/}" "$site"/sozai/puzzle*.png "$site"/sozai/*; do
  name=sozai/$(basename "$f")
  case $name in sozai/title.png | sozai/start.png) continue ;; esac
  [ -f "$f" ] || { echo "make_web: $name is not in sozai/" >&2; exit 1; }
  case ", $later," in *", '$name',"*) continue ;; esac
  later+="${later:+, }'$name'"
done
sed "s|/\*@later@\*/|$later|" "$page/palvo-page.js" > "$site/palvo-page.js"
grep -q "'sozai/bgm.mp3'" "$site/palvo-page.js" || { echo "make_web: the page lists no later files" >&2; exit 1; }

# -n: no name or time inside, so the same site gives the same bytes.
find "$site" -type f ! -name '*.gz' -print0 | while IFS= read -r -d '' f; do
  gzip -9 -n -c "$f" > "$f.gz"
  # PNGs and MP3s are compressed already: a copy that saves under 5 % goes.
  if [ $(( $(stat -c %s "$f.gz") * 100 )) -ge $(( $(stat -c %s "$f") * 95 )) ]; then rm "$f.gz"; fi
done
say "wrote $site ($(du -sh --apparent-size "$site" | cut -f1))"
