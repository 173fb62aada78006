#!/usr/bin/env bash
# Makes sure the packages needed to build and run Tintovo (run), or also to test it (test),
# are installed; or only those of the formatting check (format) or of the fresh-machine
# check (fresh).
#
#   scripts/install-deps.sh [run|test|format|fresh]        (default: run)
#
# On Debian and Ubuntu it installs whatever is missing with apt-get, as root or through sudo,
# and prints nothing when all is there already. Elsewhere it prints the packages that
# distribution needs and exits 0, so that the build can go on with what is installed.
#
# The lists are in scripts/packages. TINTOVO_EXTRA_DEPS="pkg ..." adds Debian packages to
# the list (to try the install path).
set -euo pipefail

mode=${1:-run}
case $mode in
    run | test | format | fresh) ;;
    *)
        echo "usage: ${0##*/} [run|test|format|fresh]" >&2
        exit 2
        ;;
esac

# The package names, per distribution and mode, from scripts/packages: test adds its own
# lists to run's, the other modes have only their own.
packages() { # distro mode
    local distro kind names
    while read -r distro kind names; do
        if [[ $distro == "$1" && ($kind == "$2" || ($kind == run && $2 == test)) ]]; then
            echo "$names"
        fi
    done <"$(dirname "${BASH_SOURCE[0]}")/packages"
}
read -r -a fedora <<<"$(packages fedora "$mode" | tr '\n' ' ')"
read -r -a arch <<<"$(packages arch "$mode" | tr '\n' ' ')"

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    ((${#fedora[@]} + ${#arch[@]})) || exit 0 # a Debian-only mode
    os=
    if [[ -r /etc/os-release ]]; then
        # shellcheck disable=SC1091
        os=$(. /etc/os-release && echo "${ID:-} ${ID_LIKE:-}")
    fi
    echo "${0##*/}: no apt-get here, so nothing is installed automatically." >&2
    case " $os " in
        *" fedora "* | *" rhel "*) echo "  Fedora needs: sudo dnf install ${fedora[*]}" >&2 ;;
        *" arch "*) echo "  Arch needs: sudo pacman -S --needed ${arch[*]}" >&2 ;;
        *)
            echo "  Fedora: sudo dnf install ${fedora[*]}" >&2
            echo "  Arch:   sudo pacman -S --needed ${arch[*]}" >&2
            ;;
    esac
    exit 0
fi

read -r -a wanted <<<"$(packages debian "$mode" | tr '\n' ' ')"
read -r -a extra <<<"${TINTOVO_EXTRA_DEPS:-}"
wanted+=("${extra[@]}")

# One dpkg-query for all; unknown names only print to stderr, which is dropped.
declare -A installed=()
while read -r name status; do
    [[ $status == *" installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)

missing=()
for pkg in "${wanted[@]}"; do
    [[ -n ${installed[$pkg]:-} ]] || missing+=("$pkg")
done
((${#missing[@]})) || exit 0

sudo=()
if ((EUID != 0)); then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        sudo=(sudo -n)
    elif command -v sudo >/dev/null 2>&1 && [[ -t 0 ]]; then
        sudo=(sudo)
    else
        echo "${0##*/}: missing packages (${missing[*]}) and no root rights to install them; run:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi

apt() {
    if ((EUID == 0)); then
        DEBIAN_FRONTEND=noninteractive apt-get "$@"
    else
        "${sudo[@]}" DEBIAN_FRONTEND=noninteractive apt-get "$@"
    fi
}

echo "${0##*/}: installing ${missing[*]}" >&2
if ! apt -q update || ! apt -q -o DPkg::Lock::Timeout=120 install -y --no-install-recommends "${missing[@]}"; then
    echo "${0##*/}: could not install ${missing[*]}; try: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
