#!/usr/bin/env bash
# Holds the README's words to the program's: its key table is the one
# "PROGRAM --help" ends with (row by row, markdown's backticks aside), and it
# names the directions of running with the help's own sentence.
#
#   readme-words.sh README PROGRAM
set -uo pipefail
readme=$1 program=$2
status=0
help=$("$program" --help) || { echo "readme-words: $program --help failed" >&2; exit 1; }

# "keys|does" rows of the help's table: the lines after its heading, each two
# spaces, the keys, two or more spaces, what they do.
help_rows=$(awk '
  /^Keys in the window:$/ { on = 1; next }
  on && /^  [^ ]/ {
    line = substr($0, 3)
    at = match(line, /  +/)
    print substr(line, 1, at - 1) "|" substr(line, at + RLENGTH)
    next
  }
  on { exit }' <<<"$help")
[[ -n $help_rows ]] || { echo "readme-words: $program --help has no key table" >&2; exit 1; }

# The same from the README's table under "| key | does |".
readme_rows=$(awk '
  /^\| key \| does \|$/ { on = 1; next }
  on && /^\|---/ { next }
  on && /^\|/ {
    n = split($0, cell, "|")
    keys = cell[2]; does = cell[3]
    gsub(/`/, "", keys); gsub(/^ +| +$/, "", keys); gsub(/^ +| +$/, "", does)
    print keys "|" does
    next
  }
  on { exit }' "$readme")

if differences=$(diff <(echo "$help_rows") <(echo "$readme_rows")); then
  echo "ok: the README's key table is --help's ($(wc -l <<<"$help_rows") rows)"
else
  echo "FAILED: the README's key table differs from the one --help ends with (< help, > README):"
  echo "$differences"
  status=1
fi

# The help's sentence on the directions of running, and the README's text
# with its lines joined.
sentence=$(grep -o "In the view the engine's front[^.]*\." <<<"$help" | head -n 1)
[[ -n $sentence ]] || { echo "FAILED: --help does not say which way the engine runs"; exit 1; }
if tr '\n' ' ' <"$readme" | tr -s ' ' | grep -qF -- "$sentence"; then
  echo "ok: the README names the directions as --help does"
else
  echo "FAILED: the README does not say, as --help does: $sentence"
  status=1
fi
exit $status
