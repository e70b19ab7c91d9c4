#!/usr/bin/env bash
# Installs what building and running need (not the test kit), builds the
# program alone into BUILD_DIR (default: build-run, apart from the test
# build) and starts it. Arguments go to the program. Once everything is
# installed and built, it prints nothing and the window opens at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build-run}
"$root/scripts/setup-deps.sh" --run
"$root/scripts/build.sh" -DVALVEGEAR_TESTS=OFF -DVALVEGEAR_BENCH=OFF
exec "$BUILD_DIR/app/valvegear" "$@"
