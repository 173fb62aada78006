#!/usr/bin/env bash
# Where the time of a drag move goes on a headless sway, stage by stage: one run
# of wayland_pick_latency with XWayland's and the program's Wayland traffic
# traced (WAYLAND_DEBUG=client, which stamps each message with the wall clock),
# lined up with the benchmark's own moments by pick_stages.py.
#
#   bench/wayland/pick_stages.sh [RUN-WITH-SWAY OPTIONS] -- \
#       build/bench/wayland/wayland_pick_latency build/tintovo [MOVES]
#
# e.g. `--scale 2 --resolution 2048x1536 --` for scale 2. Prints the
# benchmark's table, then the stages' medians and p90. KEEP=DIR keeps the
# traces in DIR.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)

if [[ ${1:-} == --inside ]]; then
    out=$2 bench=$3 program=$4 moves=$5
    # XWayland inherits sway's environment and writes into sway's log; the
    # program gets the tracing through a wrapper, the benchmark none.
    wrapper=$SESSION_DIR/traced-program
    printf '#!/bin/sh\nWAYLAND_DEBUG=client exec "%s" 2>"%s"\n' "$program" "$out/program.log" \
        >"$wrapper"
    chmod +x "$wrapper"
    status=0
    env -u WAYLAND_DEBUG "$bench" "$wrapper" "$moves" "$out/moves.tsv" >"$out/bench.txt" ||
        status=$?
    # run-with-sway keeps sway's output in the log folder beside SESSION_DIR.
    cp "$SESSION_DIR/../log/sway.log" "$out/xwayland.log"
    exit "$status"
fi

options=()
while (($#)) && [[ $1 != -- ]]; do
    options+=("$1")
    shift
done
if (($# < 3)) || [[ $1 != -- ]]; then
    echo "usage: ${0##*/} [RUN-WITH-SWAY OPTIONS] -- BENCH PROGRAM [MOVES]" >&2
    exit 2
fi
bench=$(realpath -- "$2") program=$(realpath -- "$3") moves=${4:-100}

out=${KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/pick-stages.XXXXXX")}
mkdir -p "$out"
[[ -n ${KEEP:-} ]] || trap 'rm -rf "$out"' EXIT
# As root the session runs as nobody, who writes the traces here.
chmod 777 "$out"

WAYLAND_DEBUG=client "$here/../../tests/wayland/run-with-sway" "${options[@]}" -- \
    "$here/pick_stages.sh" --inside "$out" "$bench" "$program" "$moves"
cat "$out/bench.txt"
echo
python3 "$here/pick_stages.py" "$out"
