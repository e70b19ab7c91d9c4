#!/usr/bin/env bash
# Frames per second of `valvegear frames` (PNG files, 4 samples) at the
# window's view size and at 1920 x 1080: one job pinned to one core, one job
# on all cores, and as many jobs as cores with one, two or no rasteriser
# threads each; and the animated WebP, one job pinned to one core and on all
# cores ("webp" after the program: those two alone).
# Usage: bench/run-frames-bench.sh [path/to/valvegear [webp]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/app/valvegear}
only=${2:-}
cores=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run() {  # label, frames per turn, size, then what goes before and after the command
  local label=$1 perturn=$2 size=$3; shift 3
  local pre=() post=()
  while [[ $# -gt 0 && $1 != -- ]]; do pre+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  post=("$@")
  rm -rf "$scratch/out" "$scratch/a.webp"
  local out="$scratch/out/" args=()
  for a in "${post[@]}"; do
    if [[ $a == webp ]]; then out="$scratch/a.webp"; else args+=("$a"); fi
  done
  local start end
  start=$(date +%s.%N)
  "${pre[@]}" "$program" frames -o "$out" --frames-per-turn "$perturn" --size "$size" "${args[@]}"
  end=$(date +%s.%N)
  awk -v l="$label" -v s="$size" -v n="$perturn" -v a="$start" -v b="$end" \
    'BEGIN { printf "%-40s %-10s %4d frames %6.2f s %7.1f frames/s\n", l, s, n, b - a, n / (b - a) }'
}

for size in 1469x439 1920x1080; do
  n=232; [[ $size == 1920x1080 ]] && n=116
  if [[ $only != webp ]]; then
    run "1 job pinned to core 0" $n $size taskset -c 0 env -- --jobs 1
    run "1 job, all cores" $n $size env -- --jobs 1
    run "$cores jobs, 1 rasteriser thread each" $n $size env -- --jobs "$cores"
    run "$cores jobs, no rasteriser thread" $n $size env LP_NUM_THREADS=0 -- --jobs "$cores"
    run "$((cores / 2)) jobs, 2 rasteriser threads each" $n $size env LP_NUM_THREADS=2 -- --jobs $((cores / 2))
  fi
  run "WebP, 1 job pinned to core 0" $n $size taskset -c 0 env -- --jobs 1 webp
  run "WebP, $cores jobs" $n $size env -- --jobs "$cores" webp
done
