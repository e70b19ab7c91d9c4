#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite. With
# --sanitize the build uses AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-sanitize/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"

args=()
if [[ "${1:-}" == "--sanitize" ]]; then
  export BUILD_DIR=${BUILD_DIR:-$root/build-sanitize}
  args+=(-DVALVEGEAR_SANITIZE=ON -DVALVEGEAR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  # Mesa, GTK and fontconfig keep caches for the life of the process; only
  # leaks in this program's own code are of interest.
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  # The allocation-counting tests replace operator new, which ASan also
  # replaces; memory that Mesa allocates through one and frees through the
  # other is not a fault of this program.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:alloc_dealloc_mismatch=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
"$root/scripts/build.sh" "${args[@]}"
ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -j"$(nproc)"
