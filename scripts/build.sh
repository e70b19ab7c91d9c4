#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build). Extra arguments go to
# CMake's configure step. Jobs: CMAKE_BUILD_PARALLEL_LEVEL, or every core.
# BUILD_TARGETS (space-separated) builds those targets alone.
# VALVEGEAR_WERROR=1 (CI) makes every warning an error, VALVEGEAR_CCACHE=1
# (CI) compiles through ccache; otherwise each is turned off again in a build
# folder that had it.
#
# Only what is compiled or linked, warnings and errors are shown: a build
# with nothing to do prints nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
werror=$([[ "${VALVEGEAR_WERROR:-0}" == 1 ]] && echo ON || echo OFF)
# VALVEGEAR_CCACHE=1 (CI) compiles through ccache, so that a run in a fresh
# clone compiles only what changed since the last run on the machine; its
# cache is keyed on the sources' paths within the clone, not the clone's.
launcher=
if [[ "${VALVEGEAR_CCACHE:-0}" == 1 ]] && command -v ccache >/dev/null; then
  launcher=ccache
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
fi
cmake -S "$root" -B "$build" "$@" -DVALVEGEAR_WERROR="$werror" \
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" >/dev/null
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
# Make names every target that is up to date ("[ 40%] Built target mesh");
# those lines are dropped. The build's own status is kept (pipefail).
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}" |
  { grep --line-buffered -v -E '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated dependencies of target ' || true; }
