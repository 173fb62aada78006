#!/usr/bin/env bash
# What the real program costs as a process: CPU and context switches while it
# sits idle (it should never wake up), and ticks per second and CPU while the
# arrow is held still over one pixel. Everything is read from /proc from outside.
#
#   tests/run-with-xvfb -- bench/process/idle_and_hold.sh PROGRAM [IDLE_S] [HOLD_S]
#
# Ticks are counted from the bytes the program writes (/proc/PID/io): with the
# pointer still, a tick sends exactly one QueryPointer (8 bytes) and one 1x1
# GetImage (20 bytes) request to the X server and nothing else is written. Write
# calls per tick are shown too (2 when each request is its own round trip).
set -euo pipefail

program=${1:?usage: idle_and_hold.sh PROGRAM [IDLE_S] [HOLD_S]}
idle_s=${2:-10}
hold_s=${3:-5}
[[ -n ${DISPLAY:-} ]] || { echo "${0##*/}: no DISPLAY; run it through run-with-xvfb" >&2; exit 125; }

"$program" </dev/null >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tintovo ' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"  # sets X and Y of the client area
sleep 1  # the first paints and font loading are not idleness

# One line for the whole process: wall ns, CPU ns (schedstat, every thread), CPU clock
# ticks (stat), voluntary and involuntary switches (every thread), the main thread's
# voluntary switches, bytes and write calls to files and sockets.
snapshot() {
    local task wall cpu=0 vol=0 invol=0 main_vol run rest
    wall=$(date +%s%N)
    for task in /proc/"$pid"/task/*; do
        read -r run rest <"$task/schedstat"
        cpu=$((cpu + run))
        vol=$((vol + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")))
        invol=$((invol + $(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$task/status")))
    done
    main_vol=$(awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$pid"/task/"$pid"/status)
    # utime and stime are fields 14 and 15; the command name in field 2 may hold spaces.
    local ticks
    ticks=$(sed 's/.*) //' /proc/"$pid"/stat | awk '{print $12 + $13}')
    echo "$wall $cpu $ticks $vol $invol $main_vol" \
        "$(awk '/^wchar/ {w=$2} /^syscw/ {s=$2} END {print w, s}' /proc/"$pid"/io)"
}

# Prints one table row from two snapshots.
row() {
    awk -v name="$1" -v hz="$(getconf CLK_TCK)" '
        NR == 1 { for (i = 1; i <= NF; i++) a[i] = $i }
        NR == 2 { for (i = 1; i <= NF; i++) d[i] = $i - a[i] }
        END {
            s = d[1] / 1e9
            ticks = d[7] / 28
            printf "| %s | %.1f | %.0f | %.2f | %.2f | %d | %.0f | %.0f | %.0f | %.0f | %s |\n",
                name, s, d[3] * 1000 / hz, d[2] / 1e6, 100 * d[2] / d[1], d[4], d[4] / s,
                d[6] / s, d[5] / s, ticks / s, (ticks > 0 ? sprintf("%.2f", d[8] / ticks) : "-")
        }' <(printf '%s\n%s\n' "$2" "$3")
}

measure() {  # NAME SECONDS
    local before after
    before=$(snapshot)
    sleep "$2"
    after=$(snapshot)
    row "$1" "$before" "$after"
}

echo "| phase | s | CPU ms (stat) | CPU ms (schedstat) | CPU % | voluntary switches | per s | main thread per s | involuntary per s | ticks/s | writes per tick |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
measure "idle" "$idle_s"

# Press the arrow in Picture1 (client (12,24), 33x33), then rest on a pixel of the bare root.
xdotool mousemove $((X + 28)) $((Y + 40)) mousedown 1 mousemove 700 600
sleep 0.5
measure "arrow held still" "$hold_s"
xdotool mouseup 1
sleep 0.5

measure "idle after the pick" "$idle_s"
