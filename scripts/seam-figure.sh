#!/usr/bin/env bash
# Draws docs/seam.png: where four copies of a tile meet, magnified eight
# times, rendered with the literal map (left) and the seamless map
# (right), from a picture of sharp one-pixel lines drawn here. The entry
# is the one with the largest seam among those up to 600 px a side, so
# that the literal tile's jog along both seams shows plainly.
#
# Usage: scripts/seam-figure.sh [-b BUILD_DIR] [-o OUTPUT.png]
#   BUILD_DIR  build tree holding cli/skewpave-cli (default: build/release)
#   OUTPUT     where the PNG goes (default: docs/seam.png)
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=$Root/build/release
Output=$Root/docs/seam.png
while getopts "b:o:h" Option; do
  case $Option in
    b) Build=$OPTARG ;;
    o) Output=$OPTARG ;;
    *) sed -n '2,10p' "$0"; exit 2 ;;
  esac
done
Cli=$Build/cli/skewpave-cli
[[ -x $Cli ]] || { echo "seam-figure: $Cli not built" >&2; exit 1; }
command -v convert >/dev/null && command -v montage >/dev/null || "$Root/scripts/install-deps.sh" imagemagick

Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT

# A 96 x 64 picture: a black grid every 8 pixels, a red line across every
# 24, on white, without antialiasing so that every line is one pixel.
Draw=()
for ((X = 0; X < 96; X += 8)); do Draw+=(-draw "line $X,0 $X,63"); done
for ((Y = 0; Y < 64; Y += 8)); do Draw+=(-draw "line 0,$Y 95,$Y"); done
convert -size 96x64 xc:white +antialias -stroke black "${Draw[@]}" \
  -stroke '#d01818' -draw "line 4,0 4,63" -draw "line 0,4 95,4" -draw "line 52,0 52,63" -draw "line 0,36 95,36" \
  -type TrueColor "BMP3:$Work/lines.bmp"

# id width height seam of the chosen entry.
read -r Id Width Height Seam < <("$Cli" list "$Work/lines.bmp" |
  awk -F'\t' 'NR > 1 && $3 <= 600 && $4 <= 600 && $8 > best { best = $8; line = $1 " " $3 " " $4 " " $8 } END { print line }')
echo "entry $Id: $Width x $Height, seam $Seam px"

Half=20
for Map in literal seamless; do
  Flag=()
  [[ $Map == seamless ]] && Flag=(--seamless)
  "$Cli" render "$Work/lines.bmp" --id "$Id" "${Flag[@]}" -o "$Work/$Map.bmp"
  # Two by two copies, cut around the corner where the four meet.
  convert \( "$Work/$Map.bmp" "$Work/$Map.bmp" +append \) \( "$Work/$Map.bmp" "$Work/$Map.bmp" +append \) -append \
    -crop "$((2 * Half))x$((2 * Half))+$((Width - Half))+$((Height - Half))" +repage \
    -scale 800% "$Work/$Map.png"
done
montage -label "literal map (seam $Seam px)" "$Work/literal.png" -label "seamless map" "$Work/seamless.png" \
  -tile 2x1 -geometry +12+12 -pointsize 18 -background white "$Output"
echo "wrote $Output"
