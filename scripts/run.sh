#!/usr/bin/env bash
# Builds an optimised Quorrin (and its benchmarks), generates the demo content and runs the game in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORRIN_TESTS=OFF -DQUORRIN_BENCH=ON
cmake --build "$build"

if [ ! -x "$build/quorrin" ]; then
  echo "The quorrin program is not built yet; see README.md for what works today."
  exit 0
fi
cd "$build/data"
exec "$build/quorrin" "$@"
