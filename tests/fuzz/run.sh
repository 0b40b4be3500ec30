#!/usr/bin/env bash
# Runs the image fuzzer on a scratch copy of the seed corpus, so new inputs
# stay out of the repository. Crashes are written to ./fuzz-artifacts/.
# Usage: run.sh FUZZER [libFuzzer options, e.g. -max_total_time=600]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=$(realpath "$1")
shift
work=$(mktemp -d /tmp/palvo-fuzz-corpus-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p fuzz-artifacts
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
# The one-copy lock in a folder of its own, away from any game being played.
export XDG_RUNTIME_DIR=$work TMPDIR=$work
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=suppressions=$here/../lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$fuzzer" -artifact_prefix=fuzz-artifacts/ -rss_limit_mb=2048 -print_final_stats=1 \
  "$@" "$work" "$here/corpus"
