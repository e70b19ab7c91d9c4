#!/usr/bin/env bash
# The windows' memory over resizes: runs the real program on a virtual X
# display (Mesa's software renderer), makes a window large and small again in
# turn (CYCLES times through SIZES, each held for a few seconds so that the
# adaptive multisampling settles), after it has run at its own size for 30 s,
# and prints the resident memory after each step, with the part of it that is shared memory (cairo's and Mesa's
# segments for the X server). The main window first, then the analysis
# window (`--analysis`, its picture drawn with cairo), each in a program of
# its own. Fails (exit 1) when a window, back at its first size, holds more
# than 25 % and 40 MB above what it held there at the start: buffers kept
# for a size the window no longer has.
#
#   run-resize-soak.sh [cycles] [sizes...]
#
# Default: 3 cycles through 4000x3000 8000x6000 (the window's own size comes
# after each), on a screen of 8192 x 8192. 16000x16000 may be added (the
# screen is made 16384 square then); see docs/performance.md for what that
# takes while it lasts. WINDOWS=main or
# WINDOWS=analysis soaks one of them.
set -euo pipefail

# On the virtual display: soak PROGRAM WINDOW CYCLES SIZES... (WINDOW: main
# or analysis).
soak() {
  local program=$1 which=$2 cycles=$3
  shift 3
  local args=() window= start= size= pid
  [[ $which == analysis ]] && args=(--analysis)
  "$program" "${args[@]}" &
  pid=$!
  trap 'kill $pid 2>/dev/null || true' EXIT
  if [[ $which == analysis ]]; then
    window=$(xdotool search --sync --all --pid "$pid" --onlyvisible --name "valve gear analysis" | head -1)
  else
    window=$(xdotool search --sync --pid "$pid" --onlyvisible | head -1)
  fi
  # KiB resident (all, and shared memory), once the window has drawn at its
  # size for a while.
  rss() {
    sleep "$1"
    awk '/^VmRSS:/ {r = $2} /^RssShmem:/ {s = $2} END {print r, s}' "/proc/$pid/status"
  }
  row() { awk -v c="$1" -v z="$2" -v r="$3" -v s="$4" 'BEGIN {printf "%-8s %-12s %12.1f %10.1f\n", c, z, r / 1024, s / 1024}'; }
  read -r width height < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, s, "x"); print s[1], s[2]}')
  local shared
  read -r start shared < <(rss 4)
  echo "$which window"
  printf '%-8s %-12s %12s %10s\n' cycle size "resident MB" "shared MB"
  row start "${width}x$height" "$start" "$shared"
  # Running at its size a while first: what grows with time alone.
  local last
  read -r last shared < <(rss 30)
  row "+30 s" "${width}x$height" "$last" "$shared"
  for ((c = 1; c <= cycles; c++)); do
    for size in "$@" "${width}x$height"; do
      xdotool windowsize "$window" "${size%x*}" "${size#*x}"
      read -r last shared < <(rss 4)
      row "$c" "$size" "$last" "$shared"
    done
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  trap - EXIT
  local allowed=$((start + start / 4 + 40 * 1024))
  if ((last > allowed)); then
    echo "run-resize-soak.sh: back at ${width}x$height the $which window holds $((last / 1024)) MB, $((start / 1024)) MB at the start" >&2
    return 1
  fi
  echo "back at ${width}x$height: $((last / 1024)) MB, $((start / 1024)) MB at the start"
}
if [[ ${1:-} == --inside ]]; then
  shift
  program=$1
  cycles=$2
  shift 2
  failed=0
  for which in ${WINDOWS:-main analysis}; do
    soak "$program" "$which" "$cycles" "$@" || failed=1
  done
  exit $failed
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cycles=${1:-3}
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(4000x3000 8000x6000)
# A screen that holds the largest size asked for: the part of a window beyond
# the screen's edge is never exposed, so never painted.
screen=8192x8192
for size in "${sizes[@]}"; do
  [[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "run-resize-soak.sh: a size is WIDTHxHEIGHT, not '$size'" >&2; exit 2; }
  ((${size%x*} <= 8192 && ${size#*x} <= 8192)) || screen=16384x16384
done
"$root/scripts/setup-deps.sh" >/dev/null
[[ -x $build/app/valvegear ]] || BUILD_DIR=$build "$root/scripts/build.sh" >/dev/null
xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" "$0" --inside "$build/app/valvegear" "$cycles" "${sizes[@]}"
