#!/bin/sh
# Runs a GoogleTest binary and fails it when it ended before all its tests
# ran: GoogleTest makes the file TEST_PREMATURE_EXIT_FILE names as it starts
# and removes it once every test has run, so a process that exits with 0
# part-way (an exit() inside a test) leaves it there. ctest never looks.
# Usage: gtest_run.sh [--wine WINE_SH] BINARY [ARGS...]
#   --wine  run a Windows BINARY through tools/windows/wine.sh, which also
#           names the marker file as the program sees it
wine=
if [ "${1:-}" = --wine ]; then
  wine=$2
  shift 2
fi
marker=${TMPDIR:-/tmp}/gtest-running.$$
rm -f "$marker"
if [ -n "$wine" ]; then
  TEST_PREMATURE_EXIT_FILE=$("$wine" path "$marker") || exit 1
  export TEST_PREMATURE_EXIT_FILE
  "$wine" run "$@"
else
  export TEST_PREMATURE_EXIT_FILE="$marker"
  "$@"
fi
status=$?
if [ -e "$marker" ]; then
  rm -f "$marker"
  if [ "$status" -eq 0 ]; then
    echo "$(basename "$1"): exited with 0 before all its tests had run" >&2
    status=1
  fi
fi
exit "$status"
