# shellcheck shell=bash
# Sourced by tools/windows/build_deps.sh and tools/web/build_deps.sh: the
# pinned Debian source packages both build from, fetched through a private apt
# configuration, checked and unpacked. No host is named here: the deb-src
# entries are made at run time from the machine's own apt sources.
#
# The sourcing script sets: src (downloads), apt_dir (the private apt
# configuration), work (source trees and builds), prefix (the install tree),
# jobs, and stamp_text and the build_<name> recipes build_all calls.

deps_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=SCRIPTDIR/packages.sh
. "$deps_dir/packages.sh"
deps_lib=${BASH_SOURCE[0]}

# Source packages of Debian 12, shared by every build of the libraries;
# change a version here to rebuild with it.
pins=(
  zlib=1:1.2.13.dfsg-1+deb12u1
  libpng1.6=1.6.39-2+deb12u6
  freetype=2.12.1+dfsg-5+deb12u4
  libsdl2=2.26.5+dfsg-1
  libsdl2-ttf=2.20.1+dfsg-2
  mpg123=1.31.2-1+deb12u1
  googletest=1.12.1-0.2
)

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

# --- the private apt configuration ------------------------------------------
# deb-src entries made from the machine's own Debian sources, with lists and
# caches of their own, so the system's apt state is left as it is.
setup_apt() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
  local codename f
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] && awk -v FORMAT=list -v codename="$codename" -f "$deps_dir/apt_sources.awk" "$f"
    done
  } > "$apt_dir/sources.list.new"
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && awk -v FORMAT=deb822 -v codename="$codename" -f "$deps_dir/apt_sources.awk" "$f"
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

fetch_sources() {  # [pin...]: the given pins, or all of them
  mkdir -p "$src"
  local need=() pin pkg ver dsc sum
  [ $# -gt 0 ] || set -- "${pins[@]}"
  for pin in "$@"; do sources_ok "$pin" || need+=("$pin"); done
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
      "'APT_CONFIG=$APT_CONFIG apt-cache showsrc $pkg' lists what is, for the pin in $deps_lib"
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

# .pc files name the prefix relative to themselves, so the folder can move.
relocate_pc() {
  local f
  for f in "$prefix"/lib/pkgconfig/*.pc; do
    sed -i -e "s|$prefix|\${pcfiledir}/../..|g" "$f"
  done
}

build_zlib_static() {  # cc ar cflags...: zlib's C files into $prefix/lib/libz.a, with zlib.pc
  # The library is a handful of C files: compiling them directly needs no
  # configure that knows the target.
  local cc=$1 ar=$2 s=$work/zlib b=$work/zlib-build v; shift 2
  mkdir -p "$b"
  printf '%s\n' adler32 crc32 deflate infback inffast inflate inftrees trees zutil \
      compress uncompr gzclose gzlib gzread gzwrite |
    step xargs -P "$jobs" -I{} "$cc" "$@" -Wall -c "$s/{}.c" -o "$b/{}.o"
  step "$ar" rcs "$prefix/lib/libz.a" "$b"/*.o
  install -m 644 "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
  v=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$s/zlib.h")
  sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
      -e 's|@sharedlibdir@|${libdir}|' -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|$v|" \
      "$s/zlib.pc.in" > "$prefix/lib/pkgconfig/zlib.pc"
}

write_sdl2_ttf_pc() {
  # SDL2_ttf's CMake build writes a .pc for the shared library only.
  local s=$work/libsdl2-ttf v sdl
  v=$(sed -n 's/^set(\(MAJOR\|MINOR\|MICRO\)_VERSION \([0-9]*\))/\2/p' "$s/CMakeLists.txt" | paste -sd.)
  sdl=$(sed -n 's/^set(SDL_REQUIRED_VERSION \([0-9.]*\))/\1/p' "$s/CMakeLists.txt")
  [ -n "$v" ] && [ -n "$sdl" ] || die "SDL2_ttf: version not found in its CMakeLists.txt"
  sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
      -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|$v|" -e "s|@SDL_VERSION@|$sdl|" \
      -e 's|@PC_REQUIRES@|freetype2|' -e 's|@PC_LIBS@||' \
      "$s/SDL2_ttf.pc.in" > "$prefix/lib/pkgconfig/SDL2_ttf.pc"
}

# Every pin unpacked and built by the sourcing script's build_<name> recipes
# (zlib, libpng, freetype, sdl2, sdl2_ttf, mpg123, googletest) into $prefix.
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

# --- what every build script does around its recipes --------------------------
# Its folders under $out (the libraries, their sources, their build, apt's
# state) and its options: --force, --check, --no-check (each script's usage).
deps_setup() {
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  prefix=$out/deps src=$out/deps-sources work=$out/deps-build apt_dir=$out/apt
  jobs=${JOBS:-$(nproc)}
  force=0 check=auto
  local arg
  for arg in "$@"; do
    case $arg in
      --force) force=1 ;;
      --check) check=yes ;;
      --no-check) check=no ;;
      *) echo "usage: $0 [--force] [--check | --no-check]" >&2; exit 2 ;;
    esac
  done
}

# The libraries reused while the sourcing script's stamp_text matches, else
# fetched and built; then its smoke test, as the options say.
build_or_reuse() {
  if [ "$force" = 0 ] && [ -f "$prefix/STAMP" ] && [ "$(cat "$prefix/STAMP")" = "$(stamp_text)" ]; then
    say "up to date: $prefix"
    [ "$check" != yes ] || smoke
    return 0
  fi
  local t0=$SECONDS
  fetch_sources
  build_all
  say "built into $prefix in $((SECONDS - t0)) s ($(du -sh "$prefix" | cut -f1))"
  [ "$check" = no ] || smoke
}
