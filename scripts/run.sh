#!/usr/bin/env bash
# Installs what is missing, builds Skewpave and starts the window with the
# sample picture opened. Extra arguments go to the program in its place
# (for example another picture, or --version).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/configure.sh build/release Ninja -DCMAKE_BUILD_TYPE=Release -DSKEWPAVE_BUILD_TESTS=OFF -DSKEWPAVE_BUILD_BENCHMARKS=OFF
cmake --build build/release -j"$(nproc)"

if [ $# -eq 0 ]; then
  set -- samples/sample.bmp
fi
exec build/release/app/skewpave "$@"
