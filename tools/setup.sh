#!/usr/bin/env bash
# Shared by play.sh, test.sh and make_deb.sh: installs the Debian packages
# that are missing, then configures and builds the trees named (presets of
# CMakePresets.json; default: the game's own, or deb for package).
# Usage: tools/setup.sh play|test|package [--packages-only | PRESET...]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-play}
shift || true

play_packages=(build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libmpg123-dev
  libpng-dev libfontconfig-dev libx11-dev libwayland-dev wayland-protocols fonts-ipafont-gothic)
package_packages=(dpkg-dev)
test_packages=(python3 python3-numpy python3-pil googletest libgtest-dev libbenchmark-dev clang libclang-rt-dev sox libsox-fmt-mp3
  xvfb xauth xdotool x11-utils imagemagick openbox desktop-file-utils weston libdecor-0-plugin-1-cairo sway x11-xserver-utils
  "${package_packages[@]}" lintian appstream man-db)

# ./test.sh tests every system we ship, so it installs their parts' packages
# too, all in one go.
# shellcheck source=SCRIPTDIR/deps/packages.sh
. tools/deps/packages.sh
test_packages+=("${windows_build_packages[@]}" "${windows_run_packages[@]}" "${windows_package_packages[@]}"
  "${web_build_packages[@]}" "${web_test_packages[@]}")

packages=("${play_packages[@]}")
case $mode in
  test) packages+=("${test_packages[@]}") ;;
  package) packages+=("${package_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The trees, from CMakePresets.json: build/ (default), build-asan/ (asan),
# build-fuzz/ (fuzz), build-deb/ (deb). BUILD_DIR puts a single tree
# elsewhere. Configure's chatter is dropped, but not its stderr, where a
# suite left out says so ("Skipped: ...").
# --packages-only: install, build nothing.
[ "${1:-}" = --packages-only ] && exit 0
presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  case $mode in
    package) presets=(deb) ;;
    *) presets=(default) ;;
  esac
fi
where=()
[ -n "${BUILD_DIR:-}" ] && where=(-B "$BUILD_DIR")
for preset in "${presets[@]}"; do
  options=()
  case $preset in
    deb)
      # A fresh release build with the hardening flags Debian builds its
      # own packages with; CMake takes them from the environment when it
      # starts.
      export DEB_BUILD_MAINT_OPTIONS=hardening=+all
      CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
      LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
      export CXXFLAGS LDFLAGS
      options=(--fresh) ;;
    fuzz)
      if ! command -v clang++ >/dev/null; then
        echo "Skipped: the fuzzers (no clang++; Debian packages clang, libclang-rt-dev)" >&2
        continue
      fi ;;
  esac
  # Playing needs none of the test suites (nor their packages).
  [ "$mode" = play ] && options+=(-DBUILD_TESTING=OFF)
  cmake --preset "$preset" "${where[@]}" "${options[@]}" >/dev/null
  if [ ${#where[@]} -gt 0 ]; then
    cmake --build "$BUILD_DIR" -j"$(nproc)"
  else
    cmake --build --preset "$preset" -j"$(nproc)"
  fi
done
