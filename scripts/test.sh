#!/usr/bin/env bash
# Installs what is missing (the run list and the test kit), builds with the
# tests and benchmarks on into BUILD_DIR (default: build) and runs the suite
# with CTest. A run in which no test runs fails.
#
#   test.sh [--sanitize | --tsan] [ctest arguments...]
#
# With --sanitize the build uses AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-sanitize/). With --tsan it uses ThreadSanitizer (in build-tsan/),
# builds only the program and the tests of its threads, and runs those (the
# label "threads"). Further arguments go to ctest, e.g. -L e2e or
# -R WindowTest. Jobs: CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL,
# or every core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh" --test

# Every option the suite depends on is set here, whatever configured the
# build folder before (run.sh, for one, turns the tests off in its own).
args=(-DVALVEGEAR_TESTS=ON -DVALVEGEAR_BENCH=ON -DVALVEGEAR_SANITIZE=OFF)
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  export BUILD_DIR=${BUILD_DIR:-$root/build-sanitize}
  args=(-DVALVEGEAR_TESTS=ON -DVALVEGEAR_BENCH=OFF -DVALVEGEAR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  # Mesa, GTK and fontconfig keep caches for the life of the process; only
  # leaks in this program's own code are of interest.
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  # The allocation-counting tests replace operator new, which ASan also
  # replaces; memory that Mesa allocates through one and frees through the
  # other is not a fault of this program.
  # intercept_tls_get_addr=0: GCC 12's sanitizer runtime sometimes takes a
  # thread's TLS block (Mesa's rasteriser threads have them) for an old glibc
  # header, and the leak checker's tracer then crashes at exit ("Tracer
  # caught signal 11") after the test has passed.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:alloc_dealloc_mismatch=0:intercept_tls_get_addr=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
targets=()
if [[ "${1:-}" == "--tsan" ]]; then
  shift
  export BUILD_DIR=${BUILD_DIR:-$root/build-tsan}
  args=(-DVALVEGEAR_TESTS=ON -DVALVEGEAR_BENCH=OFF -DVALVEGEAR_THREAD_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  targets=(valvegear picture_test frames_formats_test)
  # A race report fails the run (exit 66); what Mesa's own threads do among
  # themselves is theirs (see the file).
  export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
  set -- -L threads "$@"
fi
build=${BUILD_DIR:-$root/build}

# The lines this branch adds or alters (against where it left main, with
# what is not committed yet) that .clang-format would lay out otherwise:
# reported, never a failure. `git clang-format BASE` lays them out.
report_layout() {
  command -v git-clang-format >/dev/null || return 0
  git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 0
  local base
  base=$(git -C "$root" merge-base HEAD main 2>/dev/null || git -C "$root" rev-parse HEAD 2>/dev/null) || return 0
  base=$(git -C "$root" rev-parse --short "$base")
  local files
  # git clang-format exits 1 when it has something to say.
  files=$({ cd "$root" && git clang-format --diff --extensions c,h,cpp "$base" 2>/dev/null || true; } |
    sed -n 's|^diff --git a/\([^ ]*\) .*|\1|p' | sort -u)
  if [[ -n "$files" ]]; then
    echo "layout: changed lines that .clang-format lays out otherwise (git clang-format $base lays them out):"
    printf '  %s\n' $files
  fi
}
report_layout || true

BUILD_DIR=$build BUILD_TARGETS="${targets[*]}" "$root/scripts/build.sh" "${args[@]}"
ctest --test-dir "$build" --output-on-failure --no-tests=error \
  -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
