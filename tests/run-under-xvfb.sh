#!/bin/sh
# Runs a test program on a virtual X display of its own; exits 77, which
# ctest reports as skipped, when xvfb-run is not installed.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found (Debian package xvfb): skipping $1"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
