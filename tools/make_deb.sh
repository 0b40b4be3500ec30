#!/usr/bin/env bash
# Makes the Debian package palvo-puzzle_<version>_<arch>.deb in build-deb/
# (preset deb; or in BUILD_DIR): installs what is missing, builds afresh for
# /usr with Debian's hardening flags, and packs what `cmake --install` puts
# in place.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh package deb
cd "${BUILD_DIR:-build-deb}"
cpack -G DEB
