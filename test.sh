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
# Each build step's time, said again at the end.
built=()
step() {
  local t=$SECONDS status=0
  "$@" || status=$?
  built+=("$(printf '%4d s  %s' $((SECONDS - t)) "$*")")
  return $status
}
step tools/setup.sh test --packages-only
# The Windows and browser builds make their libraries from Debian's source
# packages the first time (reused while the versions stay): mostly one
# configure script after another, so they run beside the Linux trees, each
# with half the cores. Their output is shown when they are done.
mkdir -p build-windows build-web
half=$(( ($(nproc) + 1) / 2 ))
(t=$SECONDS; JOBS=$half tools/make_windows.sh && cmake --build --preset windows -j"$half" &&
  echo "$((SECONDS - t))" >build-windows/test.sh.built) >build-windows/test.sh.build.log 2>&1 &
windows_build=$!
(t=$SECONDS; JOBS=$half tests/web/run.sh --build-only &&
  echo "$((SECONDS - t))" >build-web/test.sh.built) >build-web/test.sh.build.log 2>&1 &
web_build=$!
# setup.sh leaves the fuzzers out, and says so, where there is no clang++.
# A failed build still waits for the other two, so none is left running.
build_failed=0
step tools/setup.sh test default asan fuzz || build_failed=1
trees=(default asan)
command -v clang++ >/dev/null && trees+=(fuzz)
for part in windows web; do
  var=${part}_build
  status=0
  wait "${!var}" || status=$?
  echo; echo "=== build-$part/ (built beside the Linux trees)"
  cat "build-$part/test.sh.build.log"
  [ "$status" -eq 0 ] || { echo "test.sh: the $part build failed" >&2; build_failed=1; continue; }
  built+=("$(printf '%4d s  %s' "$(cat "build-$part/test.sh.built")" "the $part build (beside the Linux trees)")")
  trees+=("$part")
done
[ "$build_failed" = 0 ] || exit 1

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
# The build steps' times and the passes' closing lines together, last.
echo
printf '=== built: %s\n' "${built[@]}"
for tree in "${trees[@]}"; do
  echo "=== ${dir[$tree]}/: $(grep -E 'tests passed' "${dir[$tree]}/test.sh.log" || echo 'no summary')," \
    "$(grep -oE 'Total Test time \(real\) = +[0-9.]+ sec' "${dir[$tree]}/test.sh.log" | grep -oE '[0-9.]+ sec' || echo '?')"
  # The tests that were skipped or failed, without ctest's advice lines.
  sed -n '/^The following tests \(did not run\|FAILED\):/,$p' "${dir[$tree]}/test.sh.log" |
    grep -vE '^(Errors while running CTest|Output from these tests|Use "--rerun-failed)' || true
done
exit $failed
