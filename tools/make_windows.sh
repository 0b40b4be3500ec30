#!/usr/bin/env bash
# Makes the Windows packages on Linux, with Debian's mingw-w64 and nsis:
#   build-windows/palvo-puzzle-<version>-windows-x64.zip   portable: unzip, run
#   build-windows/palvo-puzzle-<version>-setup.exe         installer (/S: silent)
# The libraries are cross-built once by tools/windows/build_deps.sh and reused
# while their versions are unchanged; the game is the `windows` preset.
# Both packages hold the same files: the game, sozai\, IPAGothic (Debian's
# fonts-ipafont-gothic, unmodified) in fonts\ with its licence, for a Windows
# without MS Gothic, and the game's licences.
#
# Usage: tools/make_windows.sh
# Environment: BUILD_WINDOWS_DIR (default build-windows/), JOBS (default nproc).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${BUILD_WINDOWS_DIR:-$root/build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
export BUILD_WINDOWS_DIR=$out
# The toolchain file's libraries, wherever the folder is.
export PALVO_WINDOWS_DEPS=$out/deps
build=$out/build
host=x86_64-w64-mingw32
font_package=fonts-ipafont-gothic
font_dir=/usr/share/fonts/opentype/ipafont-gothic
font_doc=/usr/share/doc/$font_package

# shellcheck source=SCRIPTDIR/deps/debian_sources.sh
. "$root/tools/deps/debian_sources.sh"
die() { echo "make_windows: $*" >&2; exit 1; }
say() { echo "make_windows: $*"; }

install_missing "${windows_package_packages[@]}"
"$root/tools/windows/build_deps.sh"

# One place for the version: project() in CMakeLists.txt.
version=$(sed -n 's/^project([[:alnum:]_]* VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || die "no VERSION in project() of CMakeLists.txt"

say "building the game ($build)"
cmake --preset windows -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target palvo-puzzle
exe=$build/palvo-puzzle.exe
[ -f "$exe" ] || die "the build made no $exe"

# --- what both packages hold ---------------------------------------------------
stage=$out/package/palvo-puzzle-$version
rm -rf "$out/package"
mkdir -p "$stage/sozai" "$stage/fonts"
# The packages' one time, the last commit's: strip writes it into the
# .exe's header in place of the link's (SOURCE_DATE_EPOCH), as makensis
# does into the installer's; and no symbols ship, whatever the build type.
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH=$stamp
"$host-strip" --strip-all -o "$stage/palvo-puzzle.exe" "$exe"
cp "$root"/sozai/* "$stage/sozai/"
cp "$font_dir/ipag.ttf" "$stage/fonts/"
# The IPA Font License asks for its text beside the font: Debian's copyright
# file holds it in full, Japanese and English.
cp "$font_doc/copyright" "$stage/fonts/IPA_Font_License.txt"
cp "$font_doc/Readme_IPAfont00303.txt" "$stage/fonts/"
cp "$root/LICENSE" "$stage/LICENSE.txt"
# The game's copyright file, and the font's part, which only these packages
# ship (the Debian package has no font of its own).
{ cat "$root/data/copyright"; echo; cat "$root/tools/windows/font-copyright"; } > "$stage/copyright.txt"

# The same bytes from the same sources: a fixed time (the last commit's) on
# every entry, names sorted, no extra fields (owners, Unix times).
find "$stage" -exec touch -h -d "@$stamp" {} +
files=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)

zip=$out/palvo-puzzle-$version-windows-x64.zip
rm -f "$zip"
(cd "$stage" && echo "$files" | TZ=UTC zip -q -X -D -9 "$zip" -@)

# --- the installer ---------------------------------------------------------------
# Every file by name, for the uninstaller to take back exactly those.
nsh=$out/package
{
  dir=""
  while read -r f; do
    d=$(dirname "$f"); [ "$d" = . ] && d=""
    if [ "$d" != "$dir" ] || [ -z "${started:-}" ]; then
      echo "SetOutPath \"\$INSTDIR${d:+\\${d//\//\\}}\""
      dir=$d started=1
    fi
    echo "File \"$stage/$f\""
  done <<< "$files"
} > "$nsh/install.nsh"
{
  while read -r f; do echo "Delete \"\$INSTDIR\\${f//\//\\}\""; done <<< "$files"
  # Deepest folders first, each only if empty.
  echo "$files" | grep / | xargs -r -n1 dirname | LC_ALL=C sort -ur |
    while read -r d; do echo "RMDir \"\$INSTDIR\\${d//\//\\}\""; done
} > "$nsh/uninstall.nsh"

setup=$out/palvo-puzzle-$version-setup.exe
icon=()
for ico in "$root/data/windows/palvo-puzzle.ico"; do
  [ -f "$ico" ] && { icon=("-DICON=$ico"); break; }
done
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" \
  -DFILES="$nsh/install.nsh" -DUNFILES="$nsh/uninstall.nsh" -DOUTFILE="$setup" \
  "${icon[@]}" "$root/tools/windows/installer.nsi"

size() { du -k "$1" | cut -f1; }
say "$zip: $(size "$zip") KiB"
say "$setup: $(size "$setup") KiB"
