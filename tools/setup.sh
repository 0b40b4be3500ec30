#!/usr/bin/env bash
# Shared by play.sh and test.sh: installs the Debian packages that are
# missing, then configures and builds into build/ (or $BUILD_DIR).
# Usage: tools/setup.sh play|test
set -euo pipefail
cd "$(dirname "$0")/.."

play_packages=(build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libmpg123-dev
  libpng-dev libfontconfig-dev fonts-ipafont-gothic)
test_packages=(python3 python3-numpy python3-pil googletest libgtest-dev libsdl2-image-dev libbenchmark-dev clang libclang-rt-dev sox libsox-fmt-mp3
  xvfb xauth xdotool x11-utils imagemagick openbox desktop-file-utils)

packages=("${play_packages[@]}")
[ "${1:-play}" = test ] && packages+=("${test_packages[@]}")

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

# Playing needs none of the test suites (nor their packages).
testing=OFF
[ "${1:-play}" = test ] && testing=ON
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=$testing ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
