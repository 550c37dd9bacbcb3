#!/usr/bin/env bash
# Builds Quorrin once with AddressSanitizer and UBSan (scripts/checked-build.sh), runs every test, then runs
# every fuzz target of the same build a few seconds on its corpus. Ends with the CPU time it used.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"

report_cpu() {
  # User and system time of this shell, then of everything it ran and waited for (the second line is the
  # test command's cost).
  echo "Test command CPU time (user system; this shell, then what it ran):"
  times
}
trap report_cpu EXIT

bash "$root/scripts/setup.sh"
# Every include and library points down the layers.
python3 "$root/scripts/check-layers.py" "$root"
bash "$root/scripts/checked-build.sh" all fuzz_seeds

# Fresh memory and uninitialised stack read as huge numbers, so a read of either shows.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:malloc_fill_byte=127:max_malloc_fill_size=65536:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
jobs=$(nproc)
# Tests that need a display get a virtual one.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir "$build" --output-on-failure -j "$jobs"
else
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
fi

# Every fuzz target runs a few seconds on its corpus: a crash, hang, leak or sanitizer report fails the run.
QUORRIN_FUZZ_BUILT=1 bash "$root/scripts/fuzz.sh" 3
