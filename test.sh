#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the tests that
# run C++ of ours (label cxx) again, built with AddressSanitizer + UBSan in
# build-asan/. Checks that run only scripts, Python or the packaging tools
# are not repeated there. Labels for running a part: README "Tests".
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh test
ctest --test-dir build --output-on-failure -j"$(nproc)"

BUILD_DIR=build-asan CMAKE_ARGS=-DPALVO_SANITIZE=ON tools/setup.sh test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -L cxx
