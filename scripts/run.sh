#!/usr/bin/env bash
# Installs what building and running need (not the test kit), builds the
# program into BUILD_DIR (default: build, the folder the tests build into as
# well, so that neither compiles the program again) and starts it. Arguments
# go to the program. Once everything is installed and built, it prints
# nothing and the window opens at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/setup-deps.sh" --run
# A folder of its own is configured without the tests, which need the test
# kit; one that scripts/test.sh configured keeps them, and only the program
# is built here.
args=()
[[ -f $BUILD_DIR/CMakeCache.txt ]] || args=(-DVALVEGEAR_TESTS=OFF -DVALVEGEAR_BENCH=OFF)
BUILD_TARGETS=valvegear "$root/scripts/build.sh" "${args[@]}"
exec "$BUILD_DIR/app/valvegear" "$@"
