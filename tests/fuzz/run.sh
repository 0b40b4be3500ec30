#!/usr/bin/env bash
# Runs a fuzzer (build-fuzz/tests/fuzz/fuzz_image or fuzz_mp3) on a scratch
# copy of its seed corpus, so new inputs stay out of the repository, inside
# a scratch folder that goes at the end whatever happens, with -jobs' logs
# and every worker's own folder. Crashes are written to ./fuzz-artifacts/.
# Usage: run.sh FUZZER [libFuzzer options, e.g. -max_total_time=600 -jobs=4]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=$(realpath "$1")
shift
name=$(basename "$fuzzer")
seeds=$here/corpus/${name#fuzz_}
artifacts=$PWD/fuzz-artifacts
work=$(mktemp -d "${TMPDIR:-/tmp}/palvo-fuzz-run-XXXXXX")
trap 'rm -rf "$work"; rmdir "$artifacts" 2>/dev/null || true' EXIT
mkdir -p "$artifacts" "$work/corpus"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
# Each process makes its folder for the one-copy lock under this one.
export TMPDIR=$work
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=suppressions=$here/../lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$work"
status=0
"$fuzzer" -artifact_prefix="$artifacts/" -rss_limit_mb=2048 -print_final_stats=1 \
  "$@" "$work/corpus" "$seeds" || status=$?
# With -jobs the workers' output is in fuzz-N.log.
for log in fuzz-*.log; do
  [ -e "$log" ] || continue
  if [ $status -ne 0 ]; then echo "--- $log"; cat "$log"; else tail -n 3 "$log"; fi
done
# A clean end removes each process's own folder.
if [ $status -eq 0 ] && left=$(compgen -G "$work/palvo-fuzz-*"); then
  echo "left behind: $left" >&2
  status=1
fi
exit $status
