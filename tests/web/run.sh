#!/usr/bin/env bash
# The web part of the tests: makes the site (tools/make_web.sh), configures
# and builds the browser's test tree build-web/tests/ (the web preset with
# tests on), and runs every test there: the platform suites under node and
# the site in headless Chromium (label web). Extra arguments go to ctest.
# Environment: JOBS (default nproc).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}
# The browser and the DevTools client are Debian's; ImageMagick reads the
# screenshots, as for the desktop tests.
# shellcheck source=SCRIPTDIR/../../tools/deps/debian_sources.sh
. tools/deps/debian_sources.sh
install_missing chromium python3-websocket imagemagick
JOBS=$jobs tools/make_web.sh
tree=build-web/tests
cmake --preset web -B "$tree" -DBUILD_TESTING=ON >"build-web/tests-configure.log" 2>&1 ||
  { tail -30 build-web/tests-configure.log >&2; exit 1; }
# What the web build preset sets for emcc, for a tree of our own.
EM_CACHE=$root/build-web/em-cache EM_FROZEN_CACHE="" NODE_PATH=/usr/share/nodejs \
  cmake --build "$tree" -j "$jobs" --target palvo_node_tests
ctest --test-dir "$tree" -L web -j "$jobs" --output-on-failure "$@"
