#!/usr/bin/env bash
# Measures the peak memory (maximum resident set) of `skewpave-cli list`
# on each crafted picture file: bombs at and past the size caps, 16-bit,
# float and progressive pictures, and the pictures whose decoders need
# buffers of their own. Prints one line per file: peak MB, exit status and
# the tool's message. The peak is that of the largest single process: the
# program or its decoder process (time(1) reports the larger of a process
# and the descendants it reaped), each of which has a budget of its own. Builds what it needs in build/memory (optimised, no
# sanitizers) unless BUILD_DIR names another build.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${BUILD_DIR:-build/memory}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKEWPAVE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target skewpave-cli skewpave_make_corpus >/dev/null

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
QT_QPA_PLATFORM=offscreen "$dir/tests/support/skewpave_make_corpus" bombs "$files" >/dev/null 2>&1

printf '%-40s %9s %6s  %s\n' file "peak MB" status message
for file in "$files"/*; do
  status=0
  /usr/bin/time -f '%M' -o "$files/.peak" "$dir/cli/skewpave-cli" list "$file" >/dev/null 2>"$files/.err" || status=$?
  peak=$(( $(tail -n 1 "$files/.peak") / 1024 ))
  message=$(head -n 1 "$files/.err" | sed "s|$files/||")
  printf '%-40s %9s %6s  %s\n' "$(basename "$file")" "$peak" "$status" "${message:-(listed)}"
done
