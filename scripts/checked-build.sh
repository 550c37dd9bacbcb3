#!/usr/bin/env bash
# Configures and builds the checked build in build-asan/: clang with AddressSanitizer, UBSan and the fuzzer's
# coverage in every library, so the tests and the fuzz targets link the same objects.
#   scripts/checked-build.sh [ninja targets...]   (none: everything the tests need)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
flags="-O1 -gline-tables-only"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" \
  -DQUORRIN_FUZZ=ON -DQUORRIN_TESTS=ON >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" "${targets[@]}"
