#!/usr/bin/env bash
# Builds the .deb from a configured build folder, installs it on this machine, starts the
# installed /usr/bin/tintovo under Xvfb and openbox, closes its window as a user would and
# expects a clean exit, then runs lintian on the package and fails on any error.
#
#   packaging/check-package.sh [BUILD_DIR]        (default: build, as `make test` leaves it)
#
# Installing needs root or password-less sudo. When tintovo was not installed before, the
# package is purged again at the end; TINTOVO_KEEP_PACKAGE=1 leaves it installed.
# Needs: cmake (cpack), dpkg-dev, file, lintian, xvfb, openbox, xdotool, wmctrl, x11-utils.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
caption='Tintovo 3.0 by Quarnel'

say() { echo "${0##*/}: $*" >&2; }
die() {
    say "$*"
    exit 1
}

# Runs inside run-with-xvfb: start the installed program, wait for its window, close it.
run_installed() {
    local win='' wm_class tries status=0
    log=$(mktemp "${TMPDIR:-/tmp}/tintovo-run.XXXXXX")
    /usr/bin/tintovo </dev/null >"$log" 2>&1 &
    pid=$!
    give_up() {
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        sed 's/^/  | /' "$log" >&2
        rm -f "$log"
        die "$*"
    }

    # The pattern is a regular expression matched against the window name.
    for ((tries = 0; tries < 100; tries++)); do
        win=$(xdotool search --onlyvisible --name "^${caption//./\\.}\$" 2>/dev/null | head -n 1) || true
        [[ -n $win ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n $win ]] || give_up "no window named '$caption' was mapped within 10 s"
    say "window $win '$caption' is mapped"

    # StartupWMClass in the desktop entry must match, or docks cannot tie the two together.
    wm_class=$(xprop -id "$win" WM_CLASS)
    grep -q '"tintovo"' <<<"$wm_class" || give_up "$wm_class, want tintovo"

    # _NET_CLOSE_WINDOW asks openbox to close it, which sends WM_DELETE_WINDOW like the
    # title bar's close button does.
    wmctrl -i -c "$win"
    for ((tries = 0; tries < 50; tries++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && give_up "tintovo was still running 5 s after its window was closed"
    wait "$pid" || status=$?
    ((status == 0)) || give_up "tintovo exited with status $status after its window was closed"
    rm -f "$log"
    say "tintovo exited with status 0 after its window was closed"
}

if [[ ${1:-} == --run-installed ]]; then
    run_installed
    exit 0
fi

(($# <= 1)) || die "usage: ${0##*/} [BUILD_DIR]"
build=$(cd "${1:-$repo/build}" 2>/dev/null && pwd) ||
    die "no build folder ${1:-build}; run 'make test' (with the same PRESET) first"
[[ -f $build/CPackConfig.cmake ]] || die "$build is not configured; run 'make test' (with the same PRESET) first"
for tool in cpack dpkg-shlibdeps file lintian Xvfb openbox xdotool wmctrl xprop; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is missing"
done

as_root=()
if ((EUID != 0)); then
    sudo -n true 2>/dev/null || die "installing the package needs root or password-less sudo"
    as_root=(sudo -n)
fi
apt() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=120 "$@"
}

started=$SECONDS
# A no-op after `make test`; makes sure the package holds what the sources say.
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null

out=$build/packages
rm -rf "$out"
say "building the package"
if ! (cd "$build" && cpack -G DEB -B "$out") >"$build/cpack.log" 2>&1; then
    cat "$build/cpack.log" >&2
    die "cpack failed"
fi
debs=("$out"/tintovo_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
    die "want one tintovo_*.deb in $out, got: ${debs[*]}"
fi
deb=${debs[0]}
say "built ${deb#"$build"/}"
dpkg-deb --field "$deb" Package Version Architecture Depends >&2

was_installed=0
dpkg-query -W -f='${Status}\n' tintovo 2>/dev/null | grep -q ' installed$' && was_installed=1
remove_again() {
    if ((!was_installed)) && [[ ${TINTOVO_KEEP_PACKAGE:-0} != 1 ]]; then
        say "purging tintovo again"
        apt purge -y tintovo >/dev/null || say "could not purge tintovo"
    fi
}
trap remove_again EXIT

say "installing it"
apt install -y --reinstall "$deb" >"$build/apt-install.log" 2>&1 || {
    cat "$build/apt-install.log" >&2
    die "apt-get install failed"
}
[[ -x /usr/bin/tintovo ]] || die "the package did not install /usr/bin/tintovo"

say "running the installed program"
"$repo/tests/run-with-xvfb" --wm -- bash "$here/check-package.sh" --run-installed

say "running lintian"
lintian --fail-on error --display-info "$deb" || die "lintian found errors"

say "all checks passed in $((SECONDS - started)) s"
