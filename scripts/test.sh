#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times:
# once with warnings as errors, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, once under ThreadSanitizer; after the first,
# a minute of fuzzing each of the loader's two harnesses. The first and
# the last build use Ninja, which refuses two rules for one file; the
# AddressSanitizer build uses make, as plain `cmake` does, where a test
# checks that no file has rules in two targets.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1 generator=$2
  shift 2
  scripts/configure.sh "$dir" "$generator" -DSKEWPAVE_WERROR=ON "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 900
}

# The benchmarks are built (not run) so that they keep compiling.
run_suite build/test Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKEWPAVE_BUILD_BENCHMARKS=ON
scripts/fuzz.sh "${SKEWPAVE_FUZZ_SECONDS:-60}"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/sanitize "Unix Makefiles" -DCMAKE_BUILD_TYPE=Debug -DSKEWPAVE_SANITIZE=ON -DSKEWPAVE_BUILD_BENCHMARKS=OFF
# A race fails its test. tests/tsan.supp: what TSan cannot see through in
# Qt's uninstrumented libraries.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp \
  run_suite build/tsan Ninja -DCMAKE_BUILD_TYPE=Debug -DSKEWPAVE_SANITIZE=thread -DSKEWPAVE_BUILD_BENCHMARKS=OFF
