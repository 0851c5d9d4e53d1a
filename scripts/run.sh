#!/usr/bin/env bash
# Installs what is missing, builds Skewpave and shows it at work on the
# sample picture: lists its tile types and renders one tile.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSKEWPAVE_BUILD_TESTS=OFF -DSKEWPAVE_BUILD_BENCHMARKS=OFF
cmake --build build/release -j"$(nproc)"

cli=build/release/cli/skewpave-cli
"$cli" list samples/sample.bmp
"$cli" render samples/sample.bmp --angle 20.9 -o build/sample-tile.bmp
echo "Wrote build/sample-tile.bmp"
