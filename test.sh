#!/usr/bin/env bash
# Installs what is missing and builds every tree first, for every system we
# ship: build/, build-asan/ (AddressSanitizer + UBSan) and, with clang,
# build-fuzz/ for Linux; build-windows/ (mingw-w64: the game, its packages
# and its tests, which run under wine); build-web/ (emscripten: the site and
# the suites that run under node). Then runs, side by side with the cores
# shared: every test in build/, the tests that run C++ of ours (label cxx)
# again in build-asan/, the fuzzers, the Windows tests and the browser's.
# Checks that run only scripts, Python or the packaging tools are not
# repeated under the sanitizers. Labels and presets for running a part:
# README "Tests".
set -euo pipefail
cd "$(dirname "$0")"
# setup.sh leaves the fuzzers out, and says so, where there is no clang++.
tools/setup.sh test default asan fuzz
trees=(default asan)
command -v clang++ >/dev/null && trees+=(fuzz)
# Both build their libraries from Debian's source packages the first time,
# and reuse them while the versions stay.
tools/make_windows.sh
cmake --build --preset windows
tests/web/run.sh --build-only
trees+=(windows web)

# Most tests sleep through real frames or wait on an X server, so each pass
# may take half the cores and more than its share of jobs.
jobs=$(( ($(nproc) + 1) / 2 ))
declare -A dir=([default]=build [asan]=build-asan [fuzz]=build-fuzz [windows]=build-windows/build [web]=build-web/tests)
pids=()
for tree in "${trees[@]}"; do
  log=${dir[$tree]}/test.sh.log
  if [ "$tree" = default ]; then
    # This pass shows as it goes; the others are printed when done.
    ctest --preset "$tree" -j"$jobs" 2>&1 | tee "$log" &
  elif [ "$tree" = fuzz ]; then
    # Fuzzing takes all the CPU it is given for a fixed time: it yields to
    # the tests that wait on real frames, which few cores would starve.
    nice -n 15 ctest --preset "$tree" -j"$jobs" >"$log" 2>&1 &
  elif [ "$tree" = web ]; then
    # wine and Chromium start many busy processes at once: they yield to the
    # Linux game's windows, whose tests wait for them against the clock.
    JOBS=$jobs nice -n 5 tests/web/run.sh --test-only >"$log" 2>&1 &
  elif [ "$tree" = windows ]; then
    nice -n 5 ctest --preset "$tree" >"$log" 2>&1 &
  else
    ctest --preset "$tree" -j"$jobs" >"$log" 2>&1 &
  fi
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done

for tree in "${trees[@]}"; do
  [ "$tree" = default ] && continue
  echo
  how="ctest --preset $tree"
  [ "$tree" = web ] && how="tests/web/run.sh"
  echo "=== ${dir[$tree]}/ ($how)"
  cat "${dir[$tree]}/test.sh.log"
done
# The passes' closing lines together, last.
echo
for tree in "${trees[@]}"; do
  echo "=== ${dir[$tree]}/: $(grep -E 'tests passed' "${dir[$tree]}/test.sh.log" || echo 'no summary')"
  # The tests that were skipped or failed, without ctest's advice lines.
  sed -n '/^The following tests \(did not run\|FAILED\):/,$p' "${dir[$tree]}/test.sh.log" |
    grep -vE '^(Errors while running CTest|Output from these tests|Use "--rerun-failed)' || true
done
exit $failed
