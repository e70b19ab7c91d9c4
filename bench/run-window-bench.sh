#!/usr/bin/env bash
# Builds and runs the window benchmark on a virtual X display with Mesa's
# software renderer: the window at its layout's size and at 1920 x 1150, with
# the program's adaptive multisampling, on all cores and with everything
# (program and X server) on two cores (taskset -c 0,1); at the layout's size
# on all cores also with 4 and with 1 sample fixed, and on two cores with the
# analysis window open beside it. Each run ends with 3 s paused and 3 s
# minimised.
#
#   run-window-bench.sh [seconds] [other-build-dir] [repeats]
#
# With another build folder (one of an earlier commit, built with
# -DVALVEGEAR_BENCH=ON), each case runs with its benchmark and then with this
# one's, in turn, `repeats` times (default 1): on a shared machine the two
# then see the same load. LP_NUM_THREADS, when set, goes to both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${1:-10}
other=${2:-}
repeats=${3:-1}
"$root/scripts/setup-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh" -DVALVEGEAR_BENCH=ON >/dev/null
benches=("$build/bench/window_bench")
if [[ -n $other ]]; then
  [[ -x $other/bench/window_bench ]] || { echo "run-window-bench.sh: no $other/bench/window_bench" >&2; exit 2; }
  benches=("$other/bench/window_bench" "${benches[@]}")
fi

# run CORES COMMAND...: on a fresh virtual display, on all cores or with
# the X server and the command pinned to CORES.
run() {
  local pin=()
  [[ $1 == all ]] || pin=(taskset -c "$1")
  shift
  "${pin[@]}" xvfb-run -a -s "-screen 0 2000x1600x24 -nolisten tcp" "$@"
}
cases=("all 1469x513 auto" "all 1469x513 4" "all 1469x513 1" "all 1920x1150 auto"
       "0,1 1469x513 auto" "0,1 1920x1150 auto" "0,1 1469x513 auto analysis")
for ((r = 1; r <= repeats; r++)); do
  for c in "${cases[@]}"; do
    read -r cores size samples extra <<<"$c"
    for bench in "${benches[@]}"; do
      # The machine may be shared: the load goes with the figures.
      echo "== $bench: cores $cores, samples $samples${extra:+, $extra window}, $(date -u +%H:%M:%S) UTC, load average $(cut -d' ' -f1-3 /proc/loadavg)"
      run "$cores" "$bench" "$seconds" full "$samples" "$size" ${extra:+"$extra"}
    done
  done
done
