#!/usr/bin/env bash
# Peak memory of skewpave-cli saving a tile as WebP, lossless and lossy,
# beside PNG, in bytes a tile pixel beyond the loaded picture: WebP is
# encoded whole, so this is what TTileLimits::WebpEncodeBytes bounds.
# Noise is the costliest content; a photo takes less.
#
# Usage: scripts/webp-memory.sh CLI PICTURE [ID]
#   CLI      the skewpave-cli to measure (e.g. build/release/cli/skewpave-cli)
#   PICTURE  the picture
#   ID       the entry (default: the largest that lossless WebP holds)
set -euo pipefail
Cli=$1
Picture=$2
Work=$(mktemp -d "${TMPDIR:-/tmp}/skewpave-webp-memory-XXXXXX")
trap 'rm -rf "$Work"' EXIT
if [[ $# -ge 3 ]]; then
  Id=$3
else
  # Entries within WebP's sides, largest first; the first that render
  # does not refuse for the memory its encode takes (the probe's tile
  # goes to /dev/null).
  Id=
  while read -r Candidate; do
    Said=$("$Cli" -q render "$Picture" --id "$Candidate" --format webp -o /dev/null 2>&1 || true)
    [[ $Said == *"to encode as"* ]] && continue
    Id=$Candidate
    break
  done < <("$Cli" list "$Picture" | awk -F'\t' 'NR > 1 && $3 <= 16383 && $4 <= 16383 { print $3 * $4 "\t" $1 }' |
    sort -rn | cut -f2)
  [[ -n $Id ]] || { echo "no entry of $Picture fits a WebP file"; exit 1; }
fi
Pixels=$("$Cli" list "$Picture" | awk -F'\t' -v Id="$Id" 'NR > 1 && $1 == Id { print $3 * $4 }')
List=$( { /usr/bin/time -f '%M' "$Cli" list "$Picture" >/dev/null; } 2>&1 | tail -1)
echo "entry $Id: $Pixels pixels; picture loaded and listed: $((List / 1024)) MiB"
for Save in "tile.png" "tile.webp" "tile.webp --quality 80"; do
  read -r Name Options <<<"$Save"
  # shellcheck disable=SC2086
  Peak=$( { /usr/bin/time -f '%M' "$Cli" render "$Picture" --id "$Id" $Options -o "$Work/$Name"; } 2>&1 | tail -1)
  awk -v Save="$Save" -v Peak="$Peak" -v List="$List" -v Pixels="$Pixels" 'BEGIN {
    printf "%-24s %6d MiB, %5.1f bytes a pixel beyond the loaded picture\n", Save, Peak / 1024, (Peak - List) * 1024 / Pixels }'
done
