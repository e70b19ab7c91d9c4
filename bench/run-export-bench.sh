#!/usr/bin/env bash
# How long the exports take and how large they are: `valvegear gltf` at its
# default seven positions × one turn (right side, both sides, .glb and
# .gltf), and one turn of the window's default view from `valvegear frames`
# as lossless WebP, lossy WebP and WebM video, with one job and on all cores.
# Each time is the median of five runs.
# Usage: bench/run-export-bench.sh [path/to/valvegear]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/app/valvegear}
cores=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

median_seconds() {  # command...
  local times=()
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
}

row() {  # label, output file, then the program's arguments
  local label=$1 out=$2; shift 2
  local seconds
  seconds=$(median_seconds "$program" "$@" -o "$scratch/$out")
  awk -v l="$label" -v s="$seconds" -v b="$(stat -c %s "$scratch/$out")" \
    'BEGIN { printf "%-52s %7.2f s %10.0f KiB\n", l, s, b / 1024 }'
}

row "gltf, 7 positions x 1 turn, right side (.glb)" right.glb gltf
row "gltf, 7 positions x 1 turn, both sides (.glb)" both.glb gltf --sides both
row "gltf, 7 positions x 1 turn, both sides (.gltf)" both.gltf gltf --sides both
row "gltf, 5 positions, both sides (docs/gear.glb)" five.glb gltf --sides both \
  --positions -300:300:150 --frames-per-turn 58
for jobs in 1 "$cores"; do
  row "frames, 1 turn, lossless WebP, $jobs jobs" lossless.webp frames --jobs "$jobs"
  row "frames, 1 turn, lossy WebP --quality 50, $jobs jobs" lossy.webp frames --jobs "$jobs" \
    --quality 50
  row "frames, 1 turn, WebM (default quality 50), $jobs jobs" clip.webm frames --jobs "$jobs"
done
