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
host=x86_64-w64-mingw32
toolchain=$here/mingw-w64-x86_64.cmake
# shellcheck source=SCRIPTDIR/../deps/debian_sources.sh
. "$here/../deps/debian_sources.sh"

deps_setup "$@"

cc=$host-gcc-posix
stamp_text() {
  echo "# static libraries for $host, made by tools/windows/build_deps.sh"
  echo "recipe $(cat "${BASH_SOURCE[0]}" "$toolchain" "$deps_lib" "$deps_dir/apt_sources.awk" | sha256sum | cut -c1-16)"
  echo "compiler $cc $("$cc" -dumpfullversion) ($(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix))"
  printf '%s\n' "${pins[@]}"
  echo "note libmpg123.pc: Libs.private names -lshlwapi (added where a build leaves it out)"
  echo "note SDL2_ttf.pc: written by this script (upstream makes one for a DLL only)"
  echo "note link with: pkg-config --static (PKG_CONFIG_LIBDIR=<this>/lib/pkgconfig)"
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
  # Debian leaves out zlib's win32/ folder, and its configure refuses MinGW;
  # a libz.a alone means nothing can link a zlib DLL by mistake.
  build_zlib_static "$cc" "$host-ar" -O2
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
  cmake_step sdl2-ttf "$work/libsdl2-ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
  write_sdl2_ttf_pc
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

# --- the smoke test ------------------------------------------------------------
# Links tools/windows/smoke.cpp against every library with -static, checks that
# it imports nothing but Windows' own DLLs, and runs it under wine.
smoke() {
  install_missing "${windows_run_packages[@]}"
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

  # Debian's wine keeps its server's socket under TMPDIR: inside the prefix,
  # and the server ended after, so the caller's TMPDIR is left as it was.
  export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR=$out/wine/.server
  mkdir -p "$TMPDIR"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "smoke test: making the wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
  fi
  local font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
  [ -f "$font" ] || font=""
  say "smoke test: running under wine"
  (cd "$root" && SMOKE_PNG=sozai/puzzle1.png SMOKE_MP3=sozai/bgm.mp3 SMOKE_FONT=$font \
    wine "$exe") || { wineserver -k; die "the smoke test failed under wine"; }
  wineserver -k || true
}

# --- main --------------------------------------------------------------------
install_missing "${windows_build_packages[@]}"
build_or_reuse
