#!/usr/bin/env bash
# Builds and runs the window benchmark on a virtual X display with Mesa's
# software renderer: the window at its layout's size and at 1920 x 1150, with
# the program's adaptive multisampling, on all cores and with everything
# (program and X server) on two cores (taskset -c 0,1), and at the layout's
# size on two cores with the analysis window open beside it. Each run ends
# with 3 s paused and 3 s minimised.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${1:-10}
"$root/scripts/setup-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh" -DVALVEGEAR_BENCH=ON >/dev/null
bench=$build/bench/window_bench

# run CORES COMMAND...: on a fresh virtual display, on all cores or with
# the X server and the command pinned to CORES.
run() {
  local pin=()
  [[ $1 == all ]] || pin=(taskset -c "$1")
  shift
  "${pin[@]}" xvfb-run -a -s "-screen 0 2000x1600x24 -nolisten tcp" "$@"
}
for cores in all 0,1; do
  for size in 1469x513 1920x1150; do
    # The machine may be shared: the load goes with the figures.
    echo "== cores $cores, $(date -u +%H:%M:%S) UTC, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    run "$cores" "$bench" "$seconds" full auto "$size"
  done
done
echo "== cores 0,1, analysis window open, $(date -u +%H:%M:%S) UTC, load average $(cut -d' ' -f1-3 /proc/loadavg)"
run 0,1 "$bench" "$seconds" full auto 1469x513 analysis
