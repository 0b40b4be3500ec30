#!/bin/sh
# Runs a GoogleTest binary and fails it when it ended before all its tests
# ran: GoogleTest makes the file TEST_PREMATURE_EXIT_FILE names as it starts
# and removes it once every test has run, so a process that exits with 0
# part-way (an exit() inside a test) leaves it there. ctest never looks.
# Usage: gtest_run.sh BINARY [ARGS...]
marker=${TMPDIR:-/tmp}/gtest-running.$$
rm -f "$marker"
export TEST_PREMATURE_EXIT_FILE="$marker"
"$@"
status=$?
if [ -e "$marker" ]; then
  rm -f "$marker"
  if [ "$status" -eq 0 ]; then
    echo "$(basename "$1"): exited with 0 before all its tests had run" >&2
    status=1
  fi
fi
exit "$status"
