#!/usr/bin/env bash
# The real program's resident memory on a wlroots desktop of large outputs:
# idle, the peak of a drag across every output, and after it, for two drags.
# The goal is a drag's peak at most the outputs' pixels once (4 bytes each)
# over idle, and idle again after it.
#
#   tests/wayland/run-with-sway --resolution WxH -- \
#       bench/wayland/drag_memory.sh PROGRAM VIRTUAL_POINTER [OUTPUTS]
#
# OUTPUTS (1 unless given) outputs of the session's resolution stand side by
# side. Memory is read from /proc from outside: VmRSS, and VmHWM after
# clear_refs has reset it, so the peak is the drag's own.
set -euo pipefail

program=${1:?usage: drag_memory.sh PROGRAM VIRTUAL_POINTER [OUTPUTS]}
pointer_tool=${2:?usage: drag_memory.sh PROGRAM VIRTUAL_POINTER [OUTPUTS]}
outputs=${3:-1}
[[ -n ${WAYLAND_DISPLAY:-} && -n ${DISPLAY:-} ]] ||
    { echo "${0##*/}: run it through run-with-sway" >&2; exit 125; }

mode=$(swaymsg -t get_outputs -r | python3 -c 'import json, sys
o = json.load(sys.stdin)[0]["current_mode"]; print(o["width"], o["height"])')
read -r width height <<<"$mode"
for ((i = 2; i <= outputs; i++)); do
    swaymsg create_output >/dev/null
    swaymsg output "HEADLESS-$i" resolution "${width}x${height}" position $(((i - 1) * width)) 0 \
        scale 1 >/dev/null
done
layout_width=$((outputs * width))

QT_QPA_PLATFORM=xcb "$program" </dev/null >/dev/null 2>&1 &
pid=$!
coproc POINTER { "$pointer_tool" "$layout_width" "$height"; }
cleanup() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [[ -n ${POINTER_PID:-} ]]; then
        kill "$POINTER_PID" 2>/dev/null || true
    fi
}
trap cleanup EXIT

pointer() {  # one command to the virtual pointer, waiting for its "ok"
    local answer
    echo "$*" >&"${POINTER[1]}"
    read -r answer <&"${POINTER[0]}"
    [[ $answer == ok ]] || { echo "${0##*/}: the pointer said '$answer'" >&2; exit 1; }
}

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tintovo ' | head -n 1)
sleep 2  # the first paints and font loading are not idleness
eval "$(xdotool getwindowgeometry --shell "$window")"  # X and Y of the client area

kib() { awk -v key="$1:" '$1 == key {print $2}' /proc/"$pid"/status; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

pixels_mib=$(awk -v n=$((outputs * width * height)) 'BEGIN {printf "%.1f", n * 4 / 1048576}')
echo "$outputs output(s) of ${width}x${height}: their pixels at 4 bytes each are $pixels_mib MiB"
echo "| drag | idle MiB | peak MiB | peak over idle MiB | goal: over idle at most | after MiB |"
echo "|---|---:|---:|---:|---:|---:|"
for drag in 1 2; do
    idle=$(kib VmRSS)
    echo 5 >/proc/"$pid"/clear_refs  # VmHWM from here on
    # Press the arrow in Picture1 (client (12,24), 33x33), then cross every
    # output, resting on each while its captures come back.
    pointer move $((X + 28)) $((Y + 40))
    pointer press
    sleep 0.5
    for ((i = 0; i < outputs; i++)); do
        for step in 1 2 3 4; do
            pointer move $((i * width + step * width / 5)) $((height * step / 5))
            sleep 0.3
        done
    done
    pointer release
    peak=$(kib VmHWM)
    sleep 2
    after=$(kib VmRSS)
    echo "| $drag | $(mib "$idle") | $(mib "$peak") | $(mib $((peak - idle))) | $pixels_mib |" \
        "$(mib "$after") |"
done
