#!/usr/bin/env bash
# Builds Quorrin with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORRIN_SANITIZE=ON -DQUORRIN_TESTS=ON
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
jobs=$(nproc)
# Tests that need a display get a virtual one.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir "$build" --output-on-failure -j "$jobs"
else
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
fi

# Every fuzz target, built with clang in build-fuzz/, runs a few seconds on its corpus: a crash, hang,
# leak or sanitizer report fails the run.
bash "$root/scripts/fuzz.sh" 3
