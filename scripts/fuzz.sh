#!/usr/bin/env bash
# Builds the loader's two fuzzers with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for the given number of
# seconds (default 60) from a freshly generated seed corpus: the BMP
# harness (loader, tile types, a tile) and the harness over every other
# accepted format (header checks, each format's decoder on its own library,
# nothing printed). FUZZERS=bmp or FUZZERS=formats runs one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
fuzzers=${FUZZERS:-bmp formats}

scripts/install-deps.sh clang libclang-rt-dev
dir=${FUZZ_BUILD_DIR:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKEWPAVE_FUZZ=ON \
  -DSKEWPAVE_SANITIZE=ON -DSKEWPAVE_BUILD_TESTS=OFF -DSKEWPAVE_BUILD_BENCHMARKS=OFF
cmake --build "$dir" -j"$(nproc)" --target skewpave_bmp_fuzzer skewpave_formats_fuzzer skewpave_make_corpus

rm -rf "$dir/seeds-bmp" "$dir/seeds-formats"
mkdir -p "$dir/seeds-bmp" "$dir/seeds-formats" "$dir/findings"
QT_QPA_PLATFORM=offscreen "$dir/tests/support/skewpave_make_corpus" "$dir/seeds-bmp" "$dir/seeds-formats"
for fuzzer in $fuzzers; do
  mkdir -p "$dir/corpus-$fuzzer"
  "$dir/fuzz/skewpave_${fuzzer}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 \
    -artifact_prefix="$dir/findings/$fuzzer-" -print_final_stats=1 "$dir/corpus-$fuzzer" "$dir/seeds-$fuzzer"
done
