#!/usr/bin/env bash
# Shared by play.sh, test.sh and make_deb.sh: installs the Debian packages
# that are missing, then configures and builds into build/ (or $BUILD_DIR).
# Usage: tools/setup.sh play|test|package
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-play}

play_packages=(build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libmpg123-dev
  libpng-dev libfontconfig-dev libx11-dev fonts-ipafont-gothic)
package_packages=(dpkg-dev)
test_packages=(python3 python3-numpy python3-pil googletest libgtest-dev libbenchmark-dev clang libclang-rt-dev sox libsox-fmt-mp3
  xvfb xauth xdotool x11-utils imagemagick openbox desktop-file-utils weston libdecor-0-plugin-1-cairo x11-xserver-utils
  "${package_packages[@]}" lintian appstream man-db)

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

if [ "$mode" = package ]; then
  # A fresh release build with the hardening flags Debian builds its own
  # packages with; CMake takes them from the environment when it starts.
  build=${BUILD_DIR:-build-deb}
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
  export CXXFLAGS LDFLAGS
  cmake --fresh -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DPALVO_PACKAGE=ON >/dev/null
  cmake --build "$build" -j"$(nproc)"
  exit 0
fi

# Playing needs none of the test suites (nor their packages).
testing=OFF
[ "$mode" = test ] && testing=ON
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=$testing ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
