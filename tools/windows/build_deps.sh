#!/usr/bin/env bash
# Cross-builds the libraries of the Windows build as static archives for
# x86_64-w64-mingw32, from Debian's own source packages at the versions pinned
# below, into build-windows/deps/ (include/, lib/, lib/pkgconfig/). A second run
# with the same versions and the same recipe reuses what is there.
#
# Usage: tools/windows/build_deps.sh [--force] [--check | --no-check]
#   --force     rebuild even though the stamp matches
#   --check     run the smoke test even when the libraries are reused
#   --no-check  skip the smoke test that follows a build
# Environment: BUILD_WINDOWS_DIR (default build-windows/), JOBS (default nproc).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${BUILD_WINDOWS_DIR:-$root/build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
prefix=$out/deps
src=$out/deps-sources
work=$out/deps-build
apt_dir=$out/apt
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32
toolchain=$here/mingw-w64-x86_64.cmake

# Source packages of Debian 12; change a version here to rebuild with it.
pins=(
  zlib=1:1.2.13.dfsg-1+deb12u1
  libpng1.6=1.6.39-2+deb12u6
  freetype=2.12.1+dfsg-5+deb12u4
  libsdl2=2.26.5+dfsg-1
  libsdl2-ttf=2.20.1+dfsg-2
  mpg123=1.31.2-1+deb12u1
  googletest=1.12.1-0.2
)

# The -posix compilers: the win32-threads ones of GCC 12 lack std::thread and
# std::mutex, which the game and googletest's users need.
build_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake ninja-build make
  pkg-config dpkg-dev xz-utils bzip2)
check_packages=(wine wine64)

force=0 check=auto
for arg in "$@"; do
  case $arg in
    --force) force=1 ;;
    --check) check=yes ;;
    --no-check) check=no ;;
    *) echo "usage: $0 [--force] [--check | --no-check]" >&2; exit 2 ;;
  esac
done

die() { echo "build_deps: $*" >&2; exit 1; }
say() { echo "build_deps: $*"; }

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  say "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

cc=$host-gcc-posix
stamp_text() {
  echo "# static libraries for $host, made by tools/windows/build_deps.sh"
  echo "recipe $(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -c1-16)"
  echo "compiler $cc $("$cc" -dumpfullversion) ($(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix))"
  printf '%s\n' "${pins[@]}"
  echo "note libmpg123.pc: Libs.private names -lshlwapi (added where a build leaves it out)"
  echo "note SDL2_ttf.pc: written by this script (upstream makes one for a DLL only)"
  echo "note link with: pkg-config --static (PKG_CONFIG_LIBDIR=<this>/lib/pkgconfig)"
}

# --- the private apt configuration ------------------------------------------
# deb-src entries made from the machine's own Debian sources, with lists and
# caches of their own, so the system's apt state is left as it is.
setup_apt() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
  local codename f
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] && awk -v FORMAT=list -v codename="$codename" -f "$here/apt_sources.awk" "$f"
    done
  } > "$apt_dir/sources.list.new"
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && awk -v FORMAT=deb822 -v codename="$codename" -f "$here/apt_sources.awk" "$f"
    done
  } > "$apt_dir/sources.list.d/debian-src.sources.new"
  [ -s "$apt_dir/sources.list.new" ] || [ -s "$apt_dir/sources.list.d/debian-src.sources.new" ] ||
    die "no Debian '$codename' suite found in /etc/apt/sources.list{,.d}"
  mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
  mv "$apt_dir/sources.list.d/debian-src.sources.new" "$apt_dir/sources.list.d/debian-src.sources"
  cat > "$apt_dir/apt.conf" <<EOF
Dir::Etc::sourcelist "$apt_dir/sources.list";
Dir::Etc::sourceparts "$apt_dir/sources.list.d";
Dir::State "$apt_dir/state";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt_dir/cache";
EOF
  export APT_CONFIG=$apt_dir/apt.conf
  say "apt-get update (private: $apt_dir)"
  apt-get update -q >"$apt_dir/update.log" 2>&1 || { tail -20 "$apt_dir/update.log" >&2; die "apt-get update failed"; }
}

# --- fetching and checking the sources --------------------------------------
pin_pkg() { echo "${1%%=*}"; }
pin_ver() { echo "${1#*=}"; }
dsc_name() { local v; v=$(pin_ver "$1"); echo "$(pin_pkg "$1")_${v#*:}.dsc"; }

# True when the .dsc matches the checksum apt's signed index gave at download,
# and every file it names does too. An upstream signature (*.asc) that the
# mirror does not serve may be missing: nothing is built from it.
sources_ok() {
  local dsc; dsc=$(dsc_name "$1")
  [ -f "$src/$dsc" ] && [ -f "$src/$dsc.sha256" ] || return 1
  (cd "$src" && sha256sum --quiet -c "$dsc.sha256") >/dev/null 2>&1 || return 1
  awk '/^Checksums-Sha256:/ { f = 1; next } /^[^ ]/ { f = 0 } f && NF == 3 { print $1, $3 }' "$src/$dsc" |
    while read -r sum name; do
      if [ ! -f "$src/$name" ]; then
        case $name in *.asc) continue ;; esac
        return 1
      fi
      echo "$sum  $name"
    done | (cd "$src" && sha256sum --quiet -c -) >/dev/null 2>&1
}

fetch_sources() {
  mkdir -p "$src"
  local need=() pin pkg ver dsc sum
  for pin in "${pins[@]}"; do sources_ok "$pin" || need+=("$pin"); done
  [ ${#need[@]} -eq 0 ] && return
  setup_apt
  # apt drops to its own user to download; let it write here.
  if [ "$(id -u)" -eq 0 ] && getent passwd _apt >/dev/null; then chown _apt "$src"; fi
  for pin in "${need[@]}"; do
    pkg=$(pin_pkg "$pin") ver=$(pin_ver "$pin") dsc=$(dsc_name "$pin")
    sum=$(apt-cache showsrc "$pkg" 2>/dev/null | awk -v pkg="$pkg" -v ver="$ver" -v dsc="$dsc" '
      BEGIN { RS = "" }
      $0 ~ ("(^|\n)Package: " pkg "\n") && index($0, "\nVersion: " ver "\n") {
        n = split($0, l, "\n"); f = 0
        for (i = 1; i <= n; i++) {
          if (l[i] ~ /^Checksums-Sha256:/) { f = 1; continue }
          if (l[i] ~ /^[^ ]/) f = 0
          if (f) { split(l[i], w, " "); if (w[3] == dsc) { print w[1]; exit } }
        }
      }')
    [ -n "$sum" ] || die "source $pkg $ver is not offered by this machine's Debian sources;" \
      "'APT_CONFIG=$APT_CONFIG apt-cache showsrc $pkg' lists what is, for the pin in ${BASH_SOURCE[0]}"
    say "apt-get source --download-only $pkg=$ver"
    rm -f "$src/$dsc"
    # A mirror may lack an upstream signature (*.asc), which fails the
    # command; sources_ok then says whether what arrived is enough.
    (cd "$src" && apt-get source -q --download-only "$pkg=$ver") >"$src/$pkg.log" 2>&1 || true
    echo "$sum  $dsc" > "$src/$dsc.sha256"
    sources_ok "$pin" || { grep '^[EW]:' "$src/$pkg.log" >&2; die "the source files of $pkg $ver are missing or damaged"; }
    awk '/^Checksums-Sha256:/ { f = 1; next } /^[^ ]/ { f = 0 } f && NF == 3 { print $3 }' "$src/$dsc" |
      while read -r name; do
        [ -f "$src/$name" ] || say "note: $name is not served; only an upstream signature, not needed"
      done
  done
}

# --- building ----------------------------------------------------------------
log=""
# Runs a step with its output in a log, shown only when the step fails.
step() {
  if ! "$@" >>"$log" 2>&1; then
    tail -40 "$log" >&2
    die "failed: $* (log: $log)"
  fi
}

unpack() {  # pin -> source tree in $work/<package>, Debian's patches applied
  local pkg; pkg=$(pin_pkg "$1")
  rm -rf "${work:?}/$pkg"
  # The checksums were checked against apt's signed index in sources_ok.
  step dpkg-source --no-check -x "$src/$(dsc_name "$1")" "$work/$pkg"
}

cmake_step() {  # name source-dir cmake-options...
  local name=$1 dir=$2; shift 2
  step cmake -S "$dir" -B "$work/$name-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPALVO_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@"
  step cmake --build "$work/$name-build" -j "$jobs"
  step cmake --install "$work/$name-build"
}

build_zlib() {
  # Debian leaves out zlib's win32/ folder, and its configure refuses MinGW:
  # the library is a handful of C files, compiled here into libz.a only, so
  # nothing can link a zlib DLL by mistake.
  local s=$work/zlib b=$work/zlib-build v
  mkdir -p "$b"
  printf '%s\n' adler32 crc32 deflate infback inffast inflate inftrees trees zutil \
      compress uncompr gzclose gzlib gzread gzwrite |
    step xargs -P "$jobs" -I{} "$cc" -O2 -Wall -c "$s/{}.c" -o "$b/{}.o"
  step "$host-ar" rcs "$prefix/lib/libz.a" "$b"/*.o
  install -m 644 "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
  v=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$s/zlib.h")
  sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
      -e 's|@sharedlibdir@|${libdir}|' -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|$v|" \
      "$s/zlib.pc.in" > "$prefix/lib/pkgconfig/zlib.pc"
}

build_libpng() {
  cmake_step libpng "$work/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

build_freetype() {
  # zlib for compressed fonts, from our own static libz; the rest stays out.
  cmake_step freetype "$work/freetype" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_sdl2() {
  # SDL2main gives a GUI program its WinMain.
  cmake_step sdl2 "$work/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=OFF
}

build_sdl2_ttf() {
  local s=$work/libsdl2-ttf v sdl
  cmake_step sdl2-ttf "$s" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
  # Its CMake build writes a .pc for the shared library only.
  v=$(sed -n 's/^set(\(MAJOR\|MINOR\|MICRO\)_VERSION \([0-9]*\))/\2/p' "$s/CMakeLists.txt" | paste -sd.)
  sdl=$(sed -n 's/^set(SDL_REQUIRED_VERSION \([0-9.]*\))/\1/p' "$s/CMakeLists.txt")
  [ -n "$v" ] && [ -n "$sdl" ] || die "SDL2_ttf: version not found in its CMakeLists.txt"
  sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
      -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|$v|" -e "s|@SDL_VERSION@|$sdl|" \
      -e 's|@PC_REQUIRES@|freetype2|' -e 's|@PC_LIBS@||' \
      "$s/SDL2_ttf.pc.in" > "$prefix/lib/pkgconfig/SDL2_ttf.pc"
}

build_mpg123() {
  # Only the decoder library; the players and libout123 are not needed.
  local s=$work/mpg123 b=$work/mpg123-build
  mkdir -p "$b"
  (cd "$b" && step "$s/configure" --host="$host" --prefix="$prefix" CC="$cc" CFLAGS=-O2 \
    --enable-static --disable-shared --disable-dependency-tracking --disable-modules)
  step make -C "$b" -j "$jobs" src/libmpg123/libmpg123.la libmpg123.pc
  install -m 644 "$b/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
  install -m 644 "$b/src/libmpg123/mpg123.h" "$s/src/libmpg123/fmt123.h" "$prefix/include/"
  # Unicode file names go through shlwapi, which some of its builds leave
  # out of the .pc.
  local pc=$prefix/lib/pkgconfig/libmpg123.pc
  cp "$b/libmpg123.pc" "$pc"
  grep -q '^Libs.private:.*-lshlwapi' "$pc" || sed -i 's/^\(Libs.private:.*\)$/\1 -lshlwapi/' "$pc"
  grep -q '^Libs.private:.*-lshlwapi' "$pc" || die "libmpg123.pc: no Libs.private line to mend"
}

build_googletest() {
  # Windows' own locks. Built with pthreads, the library would say
  # GTEST_HAS_PTHREAD=1 while gtest-port.h tells MinGW users 0.
  cmake_step googletest "$work/googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=ON
}

# .pc files name the prefix relative to themselves, so the folder can move.
relocate_pc() {
  local f
  for f in "$prefix"/lib/pkgconfig/*.pc; do
    sed -i -e "s|$prefix|\${pcfiledir}/../..|g" "$f"
  done
}

build_all() {
  rm -rf "${prefix:?}" "${work:?}"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$work"
  local pin pkg t0 t
  for pin in "${pins[@]}"; do
    pkg=$(pin_pkg "$pin"); log=$work/$pkg.log; : > "$log"
    t0=$SECONDS
    unpack "$pin"
    case $pkg in
      zlib) build_zlib ;;
      libpng1.6) build_libpng ;;
      freetype) build_freetype ;;
      libsdl2) build_sdl2 ;;
      libsdl2-ttf) build_sdl2_ttf ;;
      mpg123) build_mpg123 ;;
      googletest) build_googletest ;;
      *) die "no recipe for $pkg" ;;
    esac
    t=$((SECONDS - t0))
    say "built $pin (${t} s)"
  done
  relocate_pc
  rm -rf "${prefix:?}/share/man" "${prefix:?}/share/doc"
  # The stamp comes last: a build cut short leaves none, and is redone.
  stamp_text > "$prefix/STAMP"
  [ "${KEEP_BUILD:-0}" = 1 ] || rm -rf "${work:?}"
}

# --- the smoke test ------------------------------------------------------------
# Links tools/windows/smoke.cpp against every library with -static, checks that
# it imports nothing but Windows' own DLLs, and runs it under wine.
smoke() {
  install_missing "${check_packages[@]}"
  local exe=$out/smoke/smoke.exe dll bad=()
  mkdir -p "$out/smoke"
  say "smoke test: linking $exe"
  # shellcheck disable=SC2046
  "$host-g++-posix" -std=c++20 -O2 -Wall -Wextra -static -o "$exe" "$here/smoke.cpp" \
    $(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" \
      pkg-config --static --cflags --libs gtest SDL2_ttf sdl2 libpng libmpg123 zlib)
  # Windows' own DLLs, as mingw-w64 links them; anything else would have to ship.
  local system_dlls=" advapi32 cfgmgr32 comdlg32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32 rpcrt4
    setupapi shell32 shlwapi user32 uuid version winmm ws2_32 dinput8 xinput1_4 hid dwmapi "
  while read -r dll; do
    dll=$(echo "${dll%.dll}" | tr 'A-Z' 'a-z')
    case $system_dlls in *" $dll "*) ;; *) bad+=("$dll.dll") ;; esac
  done < <("$host-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ ${#bad[@]} -eq 0 ] || die "smoke.exe imports DLLs that are not Windows' own: ${bad[*]}"
  say "smoke test: imports $("$host-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')"

  export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "smoke test: making the wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
  fi
  local font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
  [ -f "$font" ] || font=""
  say "smoke test: running under wine"
  (cd "$root" && SMOKE_PNG=sozai/puzzle1.png SMOKE_MP3=sozai/bgm.mp3 SMOKE_FONT=$font \
    wine "$exe") || die "the smoke test failed under wine"
}

# --- main --------------------------------------------------------------------
install_missing "${build_packages[@]}"
if [ "$force" = 0 ] && [ -f "$prefix/STAMP" ] && [ "$(cat "$prefix/STAMP")" = "$(stamp_text)" ]; then
  say "up to date: $prefix"
  [ "$check" = yes ] && smoke
  exit 0
fi
t0=$SECONDS
fetch_sources
build_all
say "built into $prefix in $((SECONDS - t0)) s ($(du -sh "$prefix" | cut -f1))"
[ "$check" = no ] || smoke
