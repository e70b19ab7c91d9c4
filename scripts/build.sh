#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build). Extra arguments go to
# CMake's configure step. Jobs: CMAKE_BUILD_PARALLEL_LEVEL, or every core.
#
# Only what is compiled or linked, warnings and errors are shown: a build
# with nothing to do prints nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" "$@" >/dev/null
# Make names every target that is up to date ("[ 40%] Built target mesh");
# those lines are dropped. The build's own status is kept (pipefail).
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" |
  { grep --line-buffered -v -E '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated dependencies of target ' || true; }
