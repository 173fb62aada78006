#!/usr/bin/env bash
# When its X server goes away, the program says so in one line and exits with a
# failure status, without a core dump.
#
#   server_loss_xvfb.sh PROGRAM
set -euo pipefail

program=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/server-loss.XXXXXX")
xvfb_pid=
program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill -9 "$program_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill -9 "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' INT TERM
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

exec 3>"$tmp/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x480x24 2>"$tmp/xvfb.log" &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
[[ -s $tmp/display ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$tmp/display")"
export XDG_RUNTIME_DIR=$tmp QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

ulimit -c 0
"$program" 2>"$tmp/stderr" &
program_pid=$!
found=
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before showing its window: $(head -c 2000 "$tmp/stderr")"
    if xdotool search --onlyvisible --name 'Tintovo 3.0 by Quarnel' >/dev/null 2>&1; then
        found=1
        break
    fi
    sleep 0.1
done
[[ -n $found ]] || fail "the window never appeared"

kill -9 "$xvfb_pid"
xvfb_pid=
status=0
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program kept running without its X server"
wait "$program_pid" || status=$?
program_pid=

((status != 0 && status < 128)) || fail "exit status $status (want a failure status, not a signal)"
lines=$(wc -l <"$tmp/stderr")
((lines == 1)) || fail "stderr has $lines lines: $(cat "$tmp/stderr")"
echo "exit status $status: $(cat "$tmp/stderr")"
