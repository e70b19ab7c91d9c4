#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" -DVALVEGEAR_TESTS=OFF -DVALVEGEAR_BENCH=OFF
exec "${BUILD_DIR:-$root/build}/app/valvegear"
