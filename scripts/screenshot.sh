#!/usr/bin/env bash
# Makes docs/screenshot.png from the running program: on a private Xvfb under
# openbox, it picks a few colours off the desktop by dragging the arrow, then
# captures the window with its frame.
#
#   scripts/screenshot.sh [PROGRAM]      (default: build/tintovo)
#
# Needs xdotool, xsetroot and xwininfo (installed by `make test`), and xwd and
# ImageMagick's convert (Debian: x11-apps imagemagick).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [[ ${1:-} != --inside ]]; then
    program=$(realpath "${1:-build/tintovo}")
    exec tests/run-with-xvfb --wm --screen 800x600x24 -- "$0" --inside "$program"
fi
program=$2

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name 'Tintovo 3.0 by Quarnel' 2>/dev/null | head -n 1) && break
    sleep 0.1
done
[[ -n ${window:-} ]] || { echo "${0##*/}: the window never appeared" >&2; exit 1; }

# The arrow's tip, on the client area placed at (141, 113).
tip_x=$((141 + 29)) tip_y=$((113 + 33))
for colour in '#2E7D32' '#F9A825' '#6A1B9A' '#00838F' '#C62828' '#FF8000'; do
    xsetroot -solid "$colour"
    xdotool mousemove "$tip_x" "$tip_y" mousedown 1
    sleep 0.1
    xdotool mousemove 600 450
    sleep 0.2
    xdotool mouseup 1
    sleep 0.2
done
xdotool mousemove 700 550

# The frame openbox put around the client: its top-left and size.
frame=$(xwininfo -id "$window" -frame)
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$frame")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$frame")
w=$(awk '/Width:/ {print $2}' <<<"$frame")
h=$(awk '/Height:/ {print $2}' <<<"$frame")
extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r left right top bottom <<<"$extents"
mkdir -p docs
xwd -root -silent | convert xwd:- -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
    +repage docs/screenshot.png
echo "wrote docs/screenshot.png"
