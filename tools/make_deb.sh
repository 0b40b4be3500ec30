#!/usr/bin/env bash
# Makes the Debian package palvo-puzzle_<version>_<arch>.deb in build-deb/
# (or $BUILD_DIR): installs what is missing, builds afresh for /usr with
# Debian's hardening flags, and packs what `cmake --install` puts in place.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-deb}
BUILD_DIR=$build tools/setup.sh package
cd "$build"
cpack -G DEB
