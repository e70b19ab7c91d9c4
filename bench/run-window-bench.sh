#!/usr/bin/env bash
# Builds and runs the window benchmark on a virtual X display with Mesa's
# software renderer: the full and the empty frame, with and without 4x
# multisampling, on all cores and on two (taskset -c 0,1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${1:-10}
"$root/scripts/setup-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh" -DVALVEGEAR_BENCH=ON >/dev/null
bench=$build/bench/window_bench

run() {
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$@"
}
for cores in all 0,1; do
  for samples in 4 1; do
    for frame in full empty; do
      echo "== cores $cores, $frame frame, $samples samples"
      if [[ $cores == all ]]; then
        run "$bench" "$seconds" "$frame" "$samples"
      else
        run taskset -c "$cores" "$bench" "$seconds" "$frame" "$samples"
      fi
    done
  done
done
