#!/usr/bin/env bash
# Builds the libFuzzer targets (in the checked build, build-asan/) and runs each on its corpus.
#   scripts/fuzz.sh [seconds per target] [target names...]
# The corpus of target NAME grows in build-asan/fuzz/corpus/NAME, starting from its seeds (built, or
# kept in the source beside the target for the network decoders); a crash,
# hang, leak or sanitizer report stops that target, leaves its input beside the corpus and makes
# the script fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
seconds=${1:-3}
shift || true

# The test command has built them already.
[ -n "${QUORRIN_FUZZ_BUILT:-}" ] || bash "$root/scripts/checked-build.sh" fuzz_all

bin="$build/fuzz/bin"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$bin"/fuzz_*; do targets+=("$(basename "$program" | sed 's/^fuzz_//')"); done
fi

export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
failed=()
for name in "${targets[@]}"; do
  corpus="$build/fuzz/corpus/$name"
  crashes="$build/fuzz/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  log="$build/fuzz/$name.log"
  seeds="$build/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds="$build/fuzz/source-seeds/$name"
  # A target whose seeds could not be made starts from its corpus alone.
  if [ ! -d "$seeds" ]; then
    echo "fuzz $name: no seeds, starting from the corpus alone"
    seeds="$corpus"
  fi
  if "$bin/fuzz_$name" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2560 -max_len=1048576 -print_final_stats=1 -artifact_prefix="$crashes/" >"$log" 2>&1; then
    echo "fuzz $name: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, $(grep -oE 'cov: [0-9]+' "$log" | tail -1)"
  else
    echo "fuzz $name: FAILED (see $log)"
    tail -n 40 "$log"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]}"
  exit 1
fi
