#!/usr/bin/env bash
# Makes docs/magnifier.png from the running program: on a private Xvfb, it
# drags the arrow out over a colourful desktop and captures the part of the
# screen around the pointer, magnifier included. X screen captures leave out the
# pointer, so the arrow is drawn in at the pointer's place from assets/arrow.xpm.
#
#   scripts/magnifier-shot.sh [PROGRAM]      (default: build/tintovo)
#
# Needs xdotool (installed by `make test`), and xwd, ImageMagick's convert and
# display (Debian: x11-apps imagemagick).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [[ ${1:-} != --inside ]]; then
    program=$(realpath "${1:-build/tintovo}")
    exec tests/run-with-xvfb --screen 800x600x24 -- "$0" --inside "$program"
fi
program=$2

work=$(mktemp -d)
desktop= pid=
trap 'kill $pid $desktop 2>/dev/null || true; rm -rf "$work"' EXIT

# A desktop whose every pixel differs from its neighbours, as a window
# over the whole screen (no window manager places it), below the program.
convert -seed 12 -size 800x600 plasma:fractal -attenuate 1.5 +noise Uniform "$work/desktop.png"
display -geometry +0+0 -borderwidth 0 "$work/desktop.png" &
desktop=$!
for _ in $(seq 100); do
    xdotool search --onlyvisible --name 'ImageMagick' >/dev/null 2>&1 && break
    sleep 0.1
done
"$program" &
pid=$!
for _ in $(seq 100); do
    xdotool search --onlyvisible --name 'Tintovo 3.0 by Quarnel' >/dev/null 2>&1 && break
    sleep 0.1
done

# The arrow's tip, on the client area placed at (141, 113); then out onto the desktop.
tip_x=$((141 + 29)) tip_y=$((113 + 33))
at_x=520 at_y=400
xdotool mousemove "$tip_x" "$tip_y" mousedown 1
sleep 0.2
xdotool mousemove "$at_x" "$at_y"
sleep 0.5

left=$((at_x - 90)) top=$((at_y - 70))
xwd -root -silent | convert xwd:- -crop "240x140+$left+$top" +repage \
    assets/arrow.xpm -geometry "+$((at_x - left - 15))+$((at_y - top - 7))" -composite \
    -filter point -resize 200% "$work/shot.png"
xdotool mouseup 1
mkdir -p docs
mv "$work/shot.png" docs/magnifier.png
echo "wrote docs/magnifier.png"
