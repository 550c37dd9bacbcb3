#!/usr/bin/env bash
# Plays the skirmish headless and saves it twice mid-battle, through the in-game menu, as a player does:
#   skirmish_saves.sh <quorrin program> <data folder> <output folder>
# The output folder gets skirmish-20s.sav and skirmish-50s.sav (game time at the save).
set -euo pipefail
program=$1
data=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for part in Quorrin.0 bitmaps vkb320x240 sounds models scenarios terrain; do
  cp -r "$data/$part" "$work/"
done
mkdir -p "$work/save"
# (frame, key): Escape 1, Down 208, Enter 28, X 45. Each press is down at its frame and up at the next.
keys="200 1 210 208 212 208 214 28 224 28 226 45 228 28
      500 1 510 208 512 208 514 28 524 208 526 28 528 45 530 28"
{
  echo "QuorrinJournal 1"
  set -- $keys
  while [ $# -ge 2 ]; do
    echo "$1 d keydown 0 0 $2 0"
    echo "$(($1 + 1)) d keyup 0 0 $2 0"
    shift 2
  done
} >"$work/save.journal"
(cd "$work" && QUORRIN_VIDEO=null QUORRIN_AUDIO=null QUORRIN_CLOCK=fixed:100 QUORRIN_FRAMES=545 \
  QUORRIN_DRAW_EVERY=0 QUORRIN_INSTANCE="skirmish-saves-$$" QUORRIN_JOURNAL="replay:$work/save.journal" \
  "$program" kst=hollowmere.kst >/dev/null 2>"$work/stderr.txt") || { cat "$work/stderr.txt" >&2; exit 1; }
mkdir -p "$out"
for pair in "Save10.sav skirmish-20s.sav" "Save11.sav skirmish-50s.sav"; do
  set -- $pair
  if [ ! -f "$work/save/$1" ]; then
    echo "skirmish_saves.sh: the game was not saved as $1" >&2
    tail -n 20 "$work/Quorrin.log" >&2 || true
    exit 1
  fi
  cp "$work/save/$1" "$out/$2"
done
