#!/usr/bin/env bash
# The windows' memory over many actions of a person: runs the real program
# with its analysis window on a virtual X display and sends ACTIONS random
# actions, the same ones for the same SEQUENCE number — the main window's
# keys, clicks and drags in its view, the design editor's open and save
# dialogs (opened, then cancelled), an edit of a field and its undo, resizes
# of either window —
# and prints the resident memory every STEP actions. Nothing is saved: the
# dialogs are cancelled and every edit is undone. A leak grows with the
# actions; a library's cache (GTK's file chooser, fontconfig, Mesa) is made
# at its first use and stays level on repeats. Fails (exit 1) when the last
# quarter of the run grows by more than 25 MB.
#
#   run-action-soak.sh [ACTIONS] [STEP] [SEQUENCE]
#
# Default: 800 actions, a row every 100, sequence 1. SOAK_KINDS="0 4" keeps to
# some kinds of action (0, 1 keys, 2 clicks, 3 drags, 4 the open dialog, 5
# the save dialog, 6 an edit, 7 a resize); SOAK_TRACE=1 prints the resident
# memory after each action on stderr.
set -euo pipefail

inside() {
  local program=$1 actions=$2 step=$3 sequence=$4
  work=$(mktemp -d)
  trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
  cd "$work"
  "$program" --analysis &
  pid=$!
  local main analysis
  analysis=$(xdotool search --sync --all --pid "$pid" --onlyvisible --name "valve gear analysis" | head -1)
  main=$(xdotool search --all --pid "$pid" --onlyvisible --name "" | grep -vx "$analysis" | head -1)
  sleep 3
  rss() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }
  # Any dialog left open (a chooser, the unsaved-changes question) is closed.
  closeDialogs() {
    local d
    for d in $(xdotool search --all --pid "$pid" --onlyvisible --name "Open design|Save design|Unsaved changes" 2>/dev/null); do
      xdotool key --window "$d" Escape 2>/dev/null || true
      dialogs=$((dialogs + 1))
      sleep 0.2
    done
  }
  RANDOM=$sequence
  dialogs=0
  local keys=(space plus minus 1 2 3 4 Left Right Prior Next 0 r f l i s period comma k)
  local rows=() i kind w h
  printf '%-8s %12s\n' actions "resident MB"
  printf '%-8s %12.1f\n' 0 "$(awk -v k="$(rss)" 'BEGIN {print k / 1024}')"
  rows+=("$(rss)")
  for ((i = 1; i <= actions; i++)); do
    kind=$((RANDOM % 8))
    [[ -n ${SOAK_KINDS:-} ]] && { read -ra only <<<"$SOAK_KINDS"; kind=${only[RANDOM % ${#only[@]}]}; }
    # A window or dialog may be gone by the time a command reaches it: that
    # command is skipped (the program's own end is checked below).
    case $kind in
      0 | 1)
        key=${keys[RANDOM % ${#keys[@]}]}
        xdotool key --window "$main" "$key" || true
        ;;
      2)
        xdotool mousemove --window "$main" $((100 + RANDOM % 900)) $((120 + RANDOM % 250)) click 1 || true
        ;;
      3)
        xdotool mousemove --window "$main" $((200 + RANDOM % 600)) $((150 + RANDOM % 200)) mousedown 1 \
          mousemove_relative -- $((RANDOM % 200 - 100)) $((RANDOM % 100 - 50)) mouseup 1 || true
        ;;
      4)
        xdotool key --window "$analysis" ctrl+o || true
        timeout 10 xdotool search --sync --all --pid "$pid" --onlyvisible --name "Open design|Unsaved changes" >/dev/null || true
        sleep 0.3
        closeDialogs
        ;;
      5)
        xdotool key --window "$analysis" ctrl+shift+s || true
        timeout 10 xdotool search --sync --all --pid "$pid" --onlyvisible --name "Save design" >/dev/null || true
        sleep 0.3
        closeDialogs
        ;;
      6)
        # The field with the keyboard (the first, or the one last edited):
        # a value typed over it, then undone.
        xdotool windowactivate --sync "$analysis" 2>/dev/null || true
        xdotool key --window "$analysis" ctrl+a || true
        xdotool type --window "$analysis" "$((1000 + RANDOM % 500))" || true
        xdotool key --window "$analysis" Return ctrl+z || true
        ;;
      7)
        w=$((500 + RANDOM % 1500))
        h=$((300 + RANDOM % 900))
        if ((RANDOM % 2)); then
          xdotool windowsize "$main" "$w" "$h" || true
        else
          xdotool windowsize "$analysis" "$w" "$h" || true
        fi
        ;;
    esac
    sleep 0.05
    closeDialogs
    kill -0 "$pid" 2>/dev/null || { echo "run-action-soak.sh: the program ended at action $i" >&2; return 1; }
    [[ -n ${SOAK_TRACE:-} ]] && echo "action $i kind $kind ${key:-}: $(rss) KiB" >&2
    key=
    if ((i % step == 0)); then
      sleep 1
      rows+=("$(rss)")
      printf '%-8s %12.1f\n' "$i" "$(awk -v k="${rows[-1]}" 'BEGIN {print k / 1024}')"
    fi
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  trap - EXIT
  rm -rf "$work"
  local n=${#rows[@]} quarter
  quarter=${rows[n - 1 - (n - 1) / 4]}
  if ((rows[n - 1] - quarter > 25 * 1024)); then
    echo "run-action-soak.sh: the last quarter of the run grew by $(((rows[n - 1] - quarter) / 1024)) MB" >&2
    return 1
  fi
  echo "$dialogs dialogs opened and cancelled; last quarter: $(((rows[n - 1] - quarter) / 1024)) MB of growth; $((rows[n - 1] / 1024)) MB at the end, $((rows[0] / 1024)) MB at the start"
}
if [[ ${1:-} == --inside ]]; then
  shift
  inside "$@"
  exit
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
actions=${1:-800}
step=${2:-100}
sequence=${3:-1}
for n in "$actions" "$step" "$sequence"; do
  [[ $n =~ ^[0-9]+$ && $n -gt 0 ]] || { echo "run-action-soak.sh: actions, step and sequence are whole numbers above 0, not '$n'" >&2; exit 2; }
done
"$root/scripts/setup-deps.sh" >/dev/null
[[ -x $build/app/valvegear ]] || BUILD_DIR=$build "$root/scripts/build.sh" >/dev/null
xvfb-run -a -s "-screen 0 2400x1600x24 -nolisten tcp" "$0" --inside "$build/app/valvegear" "$actions" "$step" "$sequence"
