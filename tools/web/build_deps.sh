#!/usr/bin/env bash
# Builds the libraries of the browser build as static wasm archives with
# Debian's emscripten, from the same pinned Debian source packages as the
# Windows build, into build-web/deps/ (include/, lib/, lib/pkgconfig/). A
# second run with the same versions and the same recipe reuses what is there.
# No emscripten port is used: ports download their sources.
#
# Usage: tools/web/build_deps.sh [--force] [--check | --no-check]
#   --force     rebuild even though the stamp matches
#   --check     run the smoke test even when the libraries are reused
#   --no-check  skip the smoke test that follows a build
# Environment: BUILD_WEB_DIR (default build-web/), JOBS (default nproc).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${BUILD_WEB_DIR:-$root/build-web}
# shellcheck source=SCRIPTDIR/../deps/debian_sources.sh
. "$here/../deps/debian_sources.sh"

deps_setup "$@"

# Debian's emscripten cache is prebuilt and frozen, and may not be writable.
# A private cache starts as links to it, and is left unfrozen, so a library
# variant Debian did not prebuild is built here from emscripten's own sources.
em_system_cache=/usr/share/emscripten/cache
export EM_CACHE=$out/em-cache
export EM_FROZEN_CACHE=""
# emcc's JavaScript passes need acorn, which Debian keeps where only its own
# node looks; a node from elsewhere is pointed there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# emcmake and emconfigure point pkg-config at emscripten's sysroot; this adds ours.
export EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig

seed_em_cache() {
  # Seeded again for another emscripten: its sanity check would otherwise
  # empty the cache and rebuild every system library from source.
  local seed f
  seed="emscripten $(dpkg-query -W -f='${Version}' emscripten)"
  [ -f "$EM_CACHE/palvo-seed" ] && [ "$(cat "$EM_CACHE/palvo-seed")" = "$seed" ] && return
  rm -rf "${EM_CACHE:?}"
  if [ -d "$em_system_cache/sysroot" ]; then
    cp -rs "$em_system_cache" "$EM_CACHE"
    # Files emscripten rewrites in place are its own, not links.
    for f in cache.lock sysroot_install.stamp; do
      [ -L "$EM_CACHE/$f" ] && cp --remove-destination "$em_system_cache/$f" "$EM_CACHE/$f"
    done
  fi
  mkdir -p "$EM_CACHE"
  echo "$seed" > "$EM_CACHE/palvo-seed"
}

emcc_version() { emcc --version | sed -n '1s/.*) \([0-9][0-9.]*\).*/\1/p'; }

stamp_text() {
  echo "# static wasm libraries, made by tools/web/build_deps.sh"
  echo "recipe $(cat "${BASH_SOURCE[0]}" "$deps_lib" "$deps_dir/apt_sources.awk" | sha256sum | cut -c1-16)"
  echo "compiler emcc $(emcc_version) ($(dpkg-query -W -f='${Version}' emscripten))"
  printf '%s\n' "${pins[@]}"
  echo "note SDL2_ttf.pc: written by this script (upstream makes one for a shared library only)"
  echo "note link with: pkg-config --static (PKG_CONFIG_LIBDIR=<this>/lib/pkgconfig)"
}

# -O2 everywhere: the game is linked at its own level, and wasm from -O2
# objects is what emscripten's own ports ship.
web_cflags="-O2"

cmake_step() {  # name source-dir cmake-options...
  local name=$1 dir=$2; shift 2
  # CMAKE_FIND_ROOT_PATH: emscripten's toolchain looks only inside its
  # sysroot, and adds that to the list given here.
  step emcmake cmake -S "$dir" -B "$work/$name-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS_RELEASE="$web_cflags -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$web_cflags -DNDEBUG" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  step cmake --build "$work/$name-build" -j "$jobs"
  step cmake --install "$work/$name-build"
}

build_zlib() {
  # What zlib's configure writes into zconf.h for a POSIX target, done by
  # hand as the build skips configure (the Windows one cannot run it).
  sed -i -e '/^#ifdef HAVE_UNISTD_H.* may be/s/def HAVE_UNISTD_H\(.*\) may be/ 1\1 was/' \
         -e '/^#ifdef HAVE_STDARG_H.* may be/s/def HAVE_STDARG_H\(.*\) may be/ 1\1 was/' "$work/zlib/zconf.h"
  grep -q '^#if 1 .*was set to #if 1' "$work/zlib/zconf.h" || die "zlib: zconf.h has no HAVE_UNISTD_H line to set"
  # shellcheck disable=SC2086
  build_zlib_static emcc emar $web_cflags
}

build_libpng() {
  # The wasm target calls itself x86, which would bring in libpng's SSE code.
  cmake_step libpng "$work/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF
}

build_freetype() {
  cmake_step freetype "$work/freetype" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_sdl2() {
  # No threads: a page would need cross-origin isolation for them.
  cmake_step sdl2 "$work/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF
}

build_sdl2_ttf() {
  cmake_step sdl2-ttf "$work/libsdl2-ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
  write_sdl2_ttf_pc
}

build_mpg123() {
  # The portable C decoder (generic_fpu): wasm has none of its assembly.
  local s=$work/mpg123 b=$work/mpg123-build
  mkdir -p "$b"
  (cd "$b" && step emconfigure "$s/configure" --prefix="$prefix" CFLAGS="$web_cflags" \
    --host=wasm32-unknown-linux-gnu --with-cpu=generic_fpu \
    --enable-static --disable-shared --disable-dependency-tracking --disable-modules \
    --with-default-audio=dummy --with-audio=dummy)
  step emmake make -C "$b" -j "$jobs" src/libmpg123/libmpg123.la libmpg123.pc
  install -m 644 "$b/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
  install -m 644 "$b/src/libmpg123/mpg123.h" "$s/src/libmpg123/fmt123.h" "$prefix/include/"
  cp "$b/libmpg123.pc" "$prefix/lib/pkgconfig/libmpg123.pc"
}

build_googletest() {
  # No threads, as for SDL.
  cmake_step googletest "$work/googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=ON
}

# --- the smoke test ------------------------------------------------------------
# Links tools/web/smoke.cpp against every library, with a font, a picture and
# the start of the music embedded, and runs it under node. Its wasm is
# compiled synchronously: emscripten 3.1.6's asynchronous path fetch()es the
# file, and a node with fetch (18 and later) cannot fetch a plain path.
smoke() {
  local dir=$out/smoke font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
  [ -f "$font" ] || die "smoke test: $font is missing (Debian package fonts-ipafont-gothic)"
  mkdir -p "$dir"
  # The first 64 KiB of the music: a few seconds of frames are enough.
  head -c 65536 "$root/sozai/bgm.mp3" > "$dir/start.mp3"
  say "smoke test: linking $dir/smoke.js"
  # shellcheck disable=SC2046
  em++ -std=c++20 -O2 -Wall -Wextra -o "$dir/smoke.js" "$here/smoke.cpp" \
    $(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" \
      pkg-config --static --cflags --libs gtest SDL2_ttf sdl2 libpng libmpg123 zlib) \
    -sALLOW_MEMORY_GROWTH=1 -sWASM_ASYNC_COMPILATION=0 \
    --embed-file "$font@/smoke/font.ttf" \
    --embed-file "$root/sozai/puzzle1.png@/smoke/picture.png" \
    --embed-file "$dir/start.mp3@/smoke/start.mp3"
  say "smoke test: running under node"
  # On an error node prints the line it failed in: all of the minified glue.
  if ! (cd "$dir" && node smoke.js) >"$dir/run.log" 2>&1; then
    cut -c1-300 "$dir/run.log" | tail -40 >&2
    die "the smoke test failed under node (log: $dir/run.log)"
  fi
  cut -c1-300 "$dir/run.log"
}

# --- main --------------------------------------------------------------------
install_missing "${web_build_packages[@]}"
seed_em_cache
build_or_reuse
