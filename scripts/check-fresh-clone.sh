#!/usr/bin/env bash
# A newcomer's first run, in a fresh clone of the committed HEAD (changes
# not yet committed are not part of it), following the README in its order:
#
#  1. ./scripts/run.sh: builds and opens the window, here on a private Xvfb;
#     the window is then closed as a user closes it and the program must
#     exit with status 0.
#  2. ./scripts/run.sh again: nothing to install or build, so it must print
#     nothing at all (the window opens at once).
#  3. ./scripts/test.sh: must build the tests and pass the whole suite,
#     whatever run.sh configured before; run.sh then prints nothing again
#     (the two share one build folder and compile the program once).
#  4. ./scripts/test.sh with a filter that matches no test: must fail.
#
# The clone is removed when every step passed and kept (its path printed)
# when one failed. Called from .ci/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/valvegear-fresh-clone.XXXXXX")
xvfb_pid=
program_pid=
passed=0

cleanup() {
  if [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; then kill "$program_pid"; fi
  if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid"; fi
  wait 2>/dev/null || true
  if [[ $passed -eq 1 ]]; then
    rm -rf "$work"
  else
    echo "check-fresh-clone: failed; the clone and its logs are in $work" >&2
  fi
}
trap cleanup EXIT

fail() {
  echo "check-fresh-clone: $*" >&2
  exit 1
}

step() { echo "== $*"; }

# This check's own tools: a virtual display, xdotool to find the window and
# a compiler for the closing helper. The test kit includes all of them.
"$root/scripts/setup-deps.sh" --test

clone=$work/valvegear
git clone --quiet "$root" "$clone"
cc -O2 -o "$work/close-window" "$root/scripts/close-window.c" -lX11

# A display of its own: -displayfd picks a free number and writes it once
# the server accepts connections.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start (log: $work/xvfb.log)"
  sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb reported no display number"
display=:$(tr -d '[:space:]' <"$work/display")

# Starts run.sh in the clone on the private display, logging to $1; waits for
# the program's window, closes it and expects a clean exit.
run_and_close() {
  local log=$1 window status
  (cd "$clone" && DISPLAY=$display exec ./scripts/run.sh) >"$log" 2>&1 &
  program_pid=$!  # run.sh execs the program: the same process
  window=
  for _ in $(seq 1200); do  # a first run builds: up to 20 minutes
    kill -0 "$program_pid" 2>/dev/null || break
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1 || true)
    [[ -n $window ]] && break
    sleep 1
  done
  if [[ -z $window ]]; then
    cat "$log" >&2
    fail "run.sh showed no window (log: $log)"
  fi
  DISPLAY=$display "$work/close-window" "$window"
  status=0
  timeout 60 tail --pid="$program_pid" -f /dev/null || fail "the program did not end within 60 s of the window being closed"
  wait "$program_pid" || status=$?
  program_pid=
  [[ $status -eq 0 ]] || { cat "$log" >&2; fail "run.sh ended with status $status (log: $log)"; }
}

step "run.sh in a fresh clone"
run_and_close "$work/run-1.log"

step "run.sh again: prints nothing"
run_and_close "$work/run-2.log"
if [[ -s $work/run-2.log ]]; then
  cat "$work/run-2.log" >&2
  fail "the second run.sh printed something (above); with everything built it must print nothing"
fi

step "test.sh after run.sh"
(cd "$clone" && env -u DISPLAY ./scripts/test.sh) || fail "test.sh failed after run.sh"

step "run.sh after test.sh: the program is built, it prints nothing"
run_and_close "$work/run-3.log"
if [[ -s $work/run-3.log ]]; then
  cat "$work/run-3.log" >&2
  fail "run.sh after test.sh printed something (above): the two share a build and nothing is left to build"
fi

step "test.sh with no test to run fails"
if (cd "$clone" && env -u DISPLAY ./scripts/test.sh -R '^no test has this name$') >"$work/no-tests.log" 2>&1; then
  cat "$work/no-tests.log" >&2
  fail "test.sh reported success while running no test"
fi
grep -q "No tests were found" "$work/no-tests.log" || { cat "$work/no-tests.log" >&2; fail "test.sh failed, but not for want of tests"; }

passed=1
step "fresh clone: all steps passed"
