#!/usr/bin/env bash
# scripts/configure.sh DIR GENERATOR [CMAKE OPTION...]
# Configures the build tree DIR with GENERATOR. A tree an earlier
# configure made with another generator cannot be reused, so it is made
# afresh (build trees hold nothing but what the build makes).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
generator=$2
shift 2
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$dir/CMakeCache.txt"; then
  echo "Making $dir afresh for $generator"
  rm -rf "$dir"
fi
exec cmake -S . -B "$dir" -G "$generator" "$@"
