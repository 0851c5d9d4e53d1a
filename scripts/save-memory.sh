#!/usr/bin/env bash
# Peak memory of skewpave-cli saving the largest tile of a picture, as BMP
# and as PNG, against the picture's own size: the working set of the
# streaming writers, which stays bounded whatever the tile's size.
#
# Usage: scripts/save-memory.sh CLI PICTURE [ID]
#   CLI      the skewpave-cli to measure (e.g. build/release/cli/skewpave-cli)
#   PICTURE  the picture (a 4000 x 3000 photo gives a 108-megapixel tile)
#   ID       the entry (default: the first of the largest tiles)
set -euo pipefail
Cli=$1
Picture=$2
Id=${3:-$("$Cli" list "$Picture" | awk -F'\t' 'NR > 1 && $3 * $4 > Best { Best = $3 * $4; Id = $1 } END { print Id }')}
Work=$(mktemp -d "${TMPDIR:-/tmp}/skewpave-memory-XXXXXX")
trap 'rm -rf "$Work"' EXIT
List=$( { /usr/bin/time -f '%M' "$Cli" list "$Picture" >/dev/null; } 2>&1 | tail -1)
echo "picture loaded and listed: $((List / 1024)) MiB"
for Format in bmp png; do
  Peak=$( { /usr/bin/time -f '%M' "$Cli" render "$Picture" --id "$Id" -o "$Work/tile.$Format"; } 2>&1 | tail -1)
  echo "render --id $Id -o tile.$Format: $((Peak / 1024)) MiB, $(((Peak - List) / 1024)) MiB beyond the loaded picture"
done
