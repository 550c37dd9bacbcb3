#!/usr/bin/env bash
# The long form of the whole-program runs: the runs that play many minutes of game time play them all
# (QUORRIN_LONG_RUNS=1); the test command plays a shorter stretch of each. The saved games' check is held
# against the load over thousands of damaged bytes instead of a few dozen. Uses the checked build.
#   scripts/long-runs.sh [ctest name regex]   (default: every whole-program run and the check's sweep)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
bash "$root/scripts/setup.sh"
bash "$root/scripts/checked-build.sh" all
export QUORRIN_LONG_RUNS=1
export ASAN_OPTIONS="detect_leaks=1:malloc_fill_byte=127:max_malloc_fill_size=65536:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
filter=${1:-'^[A-Za-z]+Run\.|^SavedGameCheck\.AgreesWithTheLoad'}
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R "$filter"
else
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R "$filter"
fi
