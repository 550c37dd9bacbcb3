#!/usr/bin/env bash
# The long form of the network tests between machines of their own (network namespaces, as root): the
# four-machine skirmish on a bridge and through the lossy relay (50 ms each way, 2% of UDP datagrams
# dropped), the join of a world of 3,000 things on the bridge and through the relay, with their figures
# (bytes a second per joining machine in the busiest minute, time of the join). Uses the checked build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
bash "$root/scripts/checked-build.sh" game_tests quorrin net_relay demo_content
export ASAN_OPTIONS="malloc_fill_byte=127:max_malloc_fill_size=65536:${ASAN_OPTIONS:-}"
QUORRIN_NET_LONG=1 "$build/tests/game/game_tests" --gtest_filter='NamespaceRun.*'
