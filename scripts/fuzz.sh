#!/usr/bin/env bash
# Builds the BMP loader fuzzer with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs it for the given number of
# seconds (default 60) from a freshly generated seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/install-deps.sh clang libclang-rt-dev
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKEWPAVE_FUZZ=ON \
  -DSKEWPAVE_SANITIZE=ON -DSKEWPAVE_BUILD_TESTS=OFF -DSKEWPAVE_BUILD_BENCHMARKS=OFF
cmake --build "$dir" -j"$(nproc)" --target skewpave_bmp_fuzzer skewpave_make_corpus

rm -rf "$dir/seeds" && mkdir -p "$dir/seeds" "$dir/corpus" "$dir/findings"
"$dir/fuzz/skewpave_make_corpus" "$dir/seeds"
"$dir/fuzz/skewpave_bmp_fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 \
  -artifact_prefix="$dir/findings/" -print_final_stats=1 "$dir/corpus" "$dir/seeds"
