#!/usr/bin/env bash
# The web part of the tests: makes the site (tools/make_web.sh), configures
# and builds the browser's test tree build-web/tests/ (the web preset with
# tests on), and runs every test there: the platform suites under node and
# the site in headless Chromium (label web). --build-only stops before the
# tests, --test-only runs them on what is built (test.sh builds every tree
# first, then runs the passes side by side). Other arguments go to ctest.
# Environment: JOBS (default nproc).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}
build=1 run=1
case ${1:-} in
  --build-only) run=0; shift ;;
  --test-only) build=0; shift ;;
esac
tree=build-web/tests
# shellcheck source=SCRIPTDIR/../../tools/deps/debian_sources.sh
. tools/deps/debian_sources.sh
if [ "$build" = 1 ]; then
  install_missing "${web_test_packages[@]}"
  JOBS=$jobs tools/make_web.sh
  cmake --preset web -B "$tree" -DBUILD_TESTING=ON >"build-web/tests-configure.log" 2>&1 ||
    { tail -30 build-web/tests-configure.log >&2; exit 1; }
  # What the web build preset sets for emcc, for a tree of our own.
  EM_CACHE=$root/build-web/em-cache EM_FROZEN_CACHE="" NODE_PATH=/usr/share/nodejs \
    cmake --build "$tree" -j "$jobs" --target palvo_node_tests
fi
[ "$run" = 1 ] || exit 0
ctest --test-dir "$tree" -L web -j "$jobs" --output-on-failure "$@"
