#!/usr/bin/env bash
# Takes screenshots of the real skewpave window under Xvfb, framed by a
# window manager so that its title bar shows the caption: a picture
# opened, a row of the tile type list chosen (clicked, then moved to with
# the arrow keys and rendered with Enter), the tile shown in its panel and
# tiled over the background (OUTPUT), the background zoomed out as far as
# it goes (OUTPUT-zoomed.png); then the help dialog and the version box
# opened from it (OUTPUT-help.png, OUTPUT-version.png).
#
# Usage: scripts/screenshot.sh [-b BUILD_DIR] [-p PICTURE] [-r ROWS_DOWN | -w WIDTH] [-o OUTPUT.png]
#   BUILD_DIR  build tree holding app/skewpave (default: build)
#   PICTURE    picture to open (default: a generated 4000 x 3000 photo)
#   ROWS_DOWN  rows to move down from the first before pressing Enter
#   WIDTH      instead, walk down the list until the chosen tile is this
#              wide (default 35874, the widest tile of a 4000 x 3000 picture)
#   OUTPUT     where the PNG goes (default: BUILD_DIR/screenshot.png)
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=$Root/build
Picture=
RowsDown=
Width=35874
Output=
while getopts "b:p:r:w:o:h" Option; do
  case $Option in
    b) Build=$OPTARG ;;
    p) Picture=$OPTARG ;;
    r) RowsDown=$OPTARG ;;
    w) Width=$OPTARG ;;
    o) Output=$OPTARG ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
Output=${Output:-$Build/screenshot.png}
Program=$Build/app/skewpave
[[ -x $Program ]] || { echo "screenshot: $Program not built" >&2; exit 1; }

Missing=()
command -v Xvfb >/dev/null || Missing+=(xvfb)
command -v import >/dev/null || Missing+=(imagemagick)
command -v xdotool >/dev/null || Missing+=(xdotool)
command -v openbox >/dev/null || Missing+=(openbox)
command -v xwininfo >/dev/null || Missing+=(x11-utils)
fc-list :lang=ja | grep -q . || Missing+=(fonts-ipafont-gothic fonts-ipafont-mincho)
if ((${#Missing[@]})); then
  echo "screenshot: installing ${Missing[*]}" >&2
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${Missing[@]}" >/dev/null
fi

Work=$(mktemp -d)
Pids=()
cleanup() {
  for Pid in "${Pids[@]}"; do kill "$Pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$Work"
}
trap cleanup EXIT

if [[ -z $Picture ]]; then
  # A photo-sized picture: a sky, a sun and a striped field.
  Picture=$Work/photo.png
  convert -size 4000x3000 gradient:'#6fa8dc-#fff2cc' -fill '#f1c232' -draw 'circle 3000,700 3000,350' \
    -fill '#38761d' -draw 'rectangle 0,2000 3999,2999' -fill '#6aa84f' \
    -draw 'polygon 0,2300 3999,2100 3999,2250 0,2450' -draw 'polygon 0,2700 3999,2500 3999,2650 0,2850' \
    -fill '#cc0000' -draw 'rectangle 600,1400 1400,2100' -fill '#783f04' -draw 'polygon 500,1400 1000,900 1500,1400' \
    "$Picture"
fi

Display=99
while [[ -e /tmp/.X11-unix/X$Display || -e /tmp/.X$Display-lock ]]; do Display=$((Display + 1)); done
Xvfb ":$Display" -screen 0 1280x800x24 -nolisten tcp >"$Work/xvfb.log" 2>&1 &
Pids+=($!)
export DISPLAY=":$Display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$Work/openbox.log" 2>&1 &
Pids+=($!)
sleep 1

# In a sanitizer build: the D-Bus library keeps a buffer to the end of the
# process, which LeakSanitizer would report as the program's own leak.
printf 'leak:libdbus-1.so\n' >"$Work/lsan.supp"
LSAN_OPTIONS=suppressions=$Work/lsan.supp QT_QPA_PLATFORM=xcb "$Program" "$Picture" >"$Work/skewpave.log" 2>&1 &
App=$!
Pids+=($App)
Window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Skewpave$' | head -1)
sleep 1

# The list fills the right 205 pixels of the client area below the
# 32-pixel toolbar; click its first row, then walk down to the wanted one
# and render it. xwininfo gives the client area's place on the screen.
Info=$(xwininfo -id "$Window")
X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$Info")
Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$Info")
WIDTH=$(awk '/^ *Width:/ {print $NF}' <<<"$Info")
xdotool mousemove $((X + WIDTH - 120)) $((Y + 32 + 34)) click 1
sleep 0.5
if [[ -n $RowsDown ]]; then
  for _ in $(seq "$RowsDown"); do xdotool key Down; done
  xdotool key Return
else
  xdotool key Return
  for _ in $(seq 140); do
    sleep 0.1
    xdotool getwindowname "$Window" | grep -q "幅：$Width " && break
    xdotool key Down Return
  done
fi
sleep 2
xdotool mousemove 0 0

import -window root "$Output"
echo "screenshot: $Output"

# The background zoomed out as far as it goes.
for _ in $(seq 12); do xdotool key ctrl+minus; done
sleep 1
import -window root "${Output%.png}-zoomed.png"
echo "screenshot: ${Output%.png}-zoomed.png"
xdotool key ctrl+0

# The help dialog from the Help button (the toolbar's fourth), then the
# version box from its Alt+A button; Enter closes both.
xdotool mousemove $((X + 134)) $((Y + 16)) click 1
sleep 1
xdotool mousemove 0 0
import -window root "${Output%.png}-help.png"
xdotool key alt+a
sleep 1
import -window root "${Output%.png}-version.png"
echo "screenshot: ${Output%.png}-help.png ${Output%.png}-version.png"
xdotool key Return
sleep 0.5

# Leave through the Exit button, the toolbar's first, so that the whole
# run ends as a user's would (and a sanitizer build reports at exit).
xdotool mousemove $((X + 16)) $((Y + 16)) click 1
Status=0
for _ in $(seq 50); do kill -0 "$App" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$App" 2>/dev/null; then
  echo "screenshot: skewpave did not exit through its Exit button" >&2
  Status=1
else
  wait "$App" || Status=$?
fi
if ((Status)) || grep -q 'Sanitizer' "$Work/skewpave.log"; then
  cat "$Work/skewpave.log" >&2
  exit 1
fi
