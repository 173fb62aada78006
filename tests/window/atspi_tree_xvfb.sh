#!/usr/bin/env bash
# Starts the real program on a private X server and D-Bus session with Qt's AT-SPI bridge on,
# then reads its accessibility tree with atspi_tree_check.py.
#
#   atspi_tree_xvfb.sh PROGRAM
#
# Returns atspi_tree_check.py's status; 125 when the X server or the buses could not be brought up.

# Some functions are only called through trap or wait_until.
# shellcheck disable=SC2317
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ ${1:-} != --inside ]]; then
    if (($# != 1)); then
        echo "usage: ${0##*/} PROGRAM" >&2
        exit 2
    fi
    # The X server first: the session bus and everything it starts then inherit DISPLAY and
    # the private XDG_RUNTIME_DIR, where the accessibility bus puts its socket.
    exec "$here/../run-with-xvfb" -- "$0" --inside "$1"
fi
program=$2

bus_pid=
launcher_pid=
a11y_address=
program_pid=
check_pid=

# Polls "$@" every 0.1 s for up to ~10 s.
wait_until() {
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Gone, or a zombie that only waits for init to reap it.
gone() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat%% *} == Z ]]
}

# The PID of the process that owns NAME on the bus at ADDRESS, or nothing.
owner_pid() {
    dbus-send --bus="$1" --print-reply=literal --reply-timeout=2000 --dest=org.freedesktop.DBus \
        / org.freedesktop.DBus.GetConnectionUnixProcessID "string:$2" 2>/dev/null |
        awk '{ print $2 }'
}

cleanup() {
    local pid registry_pid=
    for pid in "$check_pid" "$program_pid"; do
        [[ -n $pid ]] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # dbus-daemon detaches what it starts on demand, so the bus launcher and the registry are
    # not our children: end them by PID and let them go before the X server does.
    [[ -z $a11y_address ]] || registry_pid=$(owner_pid "$a11y_address" org.a11y.atspi.Registry || true)
    for pid in $registry_pid $launcher_pid; do
        kill "$pid" 2>/dev/null || true
        wait_until gone "$pid" || true
    done
    if [[ -n $bus_pid ]]; then
        kill "$bus_pid" 2>/dev/null || true
        wait "$bus_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A session bus of our own, as a background job so that it stays among our children.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
bus_file=$XDG_RUNTIME_DIR/session-bus-address
: >"$bus_file"
dbus-daemon --session --nofork --address="unix:dir=$XDG_RUNTIME_DIR" --print-address=3 \
    3>"$bus_file" </dev/null &
bus_pid=$!
read_bus_address() {
    kill -0 "$bus_pid" 2>/dev/null || return 1
    read -r DBUS_SESSION_BUS_ADDRESS <"$bus_file"
}
if ! wait_until read_bus_address || [[ -z $DBUS_SESSION_BUS_ADDRESS ]]; then
    echo "${0##*/}: the session bus did not start" >&2
    exit 125
fi
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus starts on demand. Asking for its address before the program starts
# means Qt finds it at once, and a bus that cannot start fails here with a clear message.
reply=$(dbus-send --session --print-reply=literal --reply-timeout=10000 \
    --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress) || true
read -r a11y_address <<<"$reply" || true
launcher_pid=$(owner_pid "$DBUS_SESSION_BUS_ADDRESS" org.a11y.Bus || true)
if [[ -z $a11y_address ]]; then
    echo "${0##*/}: the accessibility bus (org.a11y.Bus) did not start" >&2
    exit 125
fi

# Without a screen reader Qt keeps its tree to itself unless told otherwise.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" </dev/null &
program_pid=$!

# In the background so that INT/TERM reach our trap straight away.
/usr/bin/python3 "$here/atspi_tree_check.py" "$program_pid" &
check_pid=$!
status=0
wait "$check_pid" || status=$?
check_pid=
exit "$status"
