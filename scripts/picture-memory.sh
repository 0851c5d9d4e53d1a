#!/usr/bin/env bash
# Measures the peak memory of `skewpave-cli list` on each crafted picture
# file: bombs at and past the size caps, 16-bit, float and progressive
# pictures, the pictures whose decoders need buffers of their own, and
# pictures decoded whole or turned (interlaced PNG, a JPEG turned by its
# orientation), which the decoder process must not hold beside the
# program's copy.
# Prints one line per file: the peak of the whole load, the peak of its
# largest single process, the seconds it took, exit status and the tool's
# message.
# - The whole load is the program and the decoding process it starts
#   together, measured in a memory cgroup of its own (run as root, cgroup
#   v1 or v2); "-" where none can be made.
# - The largest single process is what time(1) reports: the larger of the
#   program and the descendants it reaped, so a decoding process counts
#   only where the server reaped it before the program ended.
# Builds what it needs in build/memory (optimised, no sanitizers) unless
# BUILD_DIR names another build.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${BUILD_DIR:-build/memory}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKEWPAVE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target skewpave-cli skewpave_make_corpus >/dev/null

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
QT_QPA_PLATFORM=offscreen "$dir/tests/support/skewpave_make_corpus" bombs "$files" >/dev/null 2>&1

# Where the load's cgroups go, and the file that holds a cgroup's peak.
cgroups= peak_file=
if [ -w /sys/fs/cgroup/cgroup.subtree_control ] && grep -qw memory /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
  cgroups=/sys/fs/cgroup peak_file=memory.peak
elif [ -w /sys/fs/cgroup/memory ]; then
  cgroups=/sys/fs/cgroup/memory peak_file=memory.max_usage_in_bytes
fi

printf '%-40s %8s %8s %7s %6s  %s\n' file "load MB" "proc MB" seconds status message
for file in "$files"/*; do
  group=
  if [ -n "$cgroups" ] && mkdir "$cgroups/skewpave-memory-$$" 2>/dev/null; then
    group=$cgroups/skewpave-memory-$$
    [ -f "$group/$peak_file" ] || { rmdir "$group"; group=; }
  fi
  status=0
  (
    [ -z "$group" ] || echo "$BASHPID" >"$group/cgroup.procs"
    exec /usr/bin/time -f '%M %e' -o "$files/.peak" "$dir/cli/skewpave-cli" list "$file"
  ) >/dev/null 2>"$files/.err" || status=$?
  load=-
  if [ -n "$group" ]; then
    load=$(( $(cat "$group/$peak_file") / 1048576 ))
    # The decoding process forked ahead ends with the server, a moment later.
    for _ in 1 2 3 4 5 6 7 8 9 10; do rmdir "$group" 2>/dev/null && break; sleep 0.1; done
  fi
  read -r peak seconds < <(tail -n 1 "$files/.peak")
  peak=$(( peak / 1024 ))
  message=$({ grep -v '^Command exited' "$files/.err" || true; } | head -n 1 | sed "s|$files/||")
  printf '%-40s %8s %8s %7s %6s  %s\n' "$(basename "$file")" "$load" "$peak" "$seconds" "$status" "${message:-(listed)}"
done
