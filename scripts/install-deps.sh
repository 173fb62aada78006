#!/usr/bin/env bash
# Makes sure the packages needed to build and run Tintovo (run), or also to test it (test),
# are installed.
#
#   scripts/install-deps.sh [run|test]        (default: run)
#
# On Debian and Ubuntu it installs whatever is missing with apt-get, as root or through sudo,
# and prints nothing when all is there already. Elsewhere it prints the packages that
# distribution needs and exits 0, so that the build can go on with what is installed.
#
# TINTOVO_EXTRA_DEPS="pkg ..." adds Debian packages to the list (to try the install path).
set -euo pipefail

mode=${1:-run}
case $mode in
    run | test) ;;
    *)
        echo "usage: ${0##*/} [run|test]" >&2
        exit 2
        ;;
esac

# The dev preset also builds the tests and benchmarks, so building needs GoogleTest and
# Google Benchmark too. qt6-base-dev brings the OpenGL headers (libgl-dev, libglx-dev,
# libopengl-dev) and qt6-qpa-plugins, whose xcb plugin needs fontconfig and a font; the
# Wayland tests' own clients need the Wayland headers and wayland-scanner.
debian_run=(g++ make cmake pkg-config qt6-base-dev qt6-qpa-plugins libxcb1-dev libfontconfig-dev
    libgtest-dev libbenchmark-dev fonts-liberation libwayland-dev libwayland-bin wayland-protocols)
# The tests run the program on their own Xvfb, under openbox, and drive it with xdotool.
# AT-SPI and a private D-Bus for the accessibility test; the packaging checks; clang's
# libFuzzer for the fuzz preset. The Wayland tests run a headless sway with XWayland and the
# desktop portal (wlr backend for Screenshot, gtk for Access), grim and slurp under it, and
# their own Wayland clients; the fake portal is python3-dbus.
debian_test=(xvfb openbox xdotool x11-utils x11-xserver-utils
    libxcb-xtest0-dev libxcb-xfixes0-dev
    python3 python3-pyatspi at-spi2-core dbus-daemon dbus-bin
    desktop-file-utils appstream lintian dpkg-dev file wmctrl
    clang libclang-rt-dev
    sway xwayland swaybg xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk
    pipewire pipewire-bin grim slurp wtype python3-dbus python3-gi)

fedora_run=(gcc-c++ make cmake pkgconf-pkg-config qt6-qtbase-devel libxcb-devel fontconfig-devel
    gtest-devel google-benchmark-devel liberation-sans-fonts wayland-devel wayland-protocols-devel)
fedora_test=(xorg-x11-server-Xvfb openbox xdotool xdpyinfo xprop xwininfo xrandr xsetroot
    python3-pyatspi at-spi2-core dbus-daemon desktop-file-utils appstream wmctrl clang compiler-rt
    sway xorg-x11-server-Xwayland swaybg xdg-desktop-portal xdg-desktop-portal-wlr
    xdg-desktop-portal-gtk pipewire grim slurp wtype python3-dbus python3-gobject)

arch_run=(gcc make cmake pkgconf qt6-base libxcb fontconfig gtest benchmark ttf-liberation wayland
    wayland-protocols)
arch_test=(xorg-server-xvfb openbox xdotool xorg-xdpyinfo xorg-xprop xorg-xwininfo xorg-xrandr
    xorg-xsetroot python-atspi at-spi2-core dbus desktop-file-utils appstream wmctrl clang compiler-rt
    sway xorg-xwayland swaybg xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk
    pipewire grim slurp wtype python-dbus python-gobject)

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    fedora=("${fedora_run[@]}")
    arch=("${arch_run[@]}")
    if [[ $mode == test ]]; then
        fedora+=("${fedora_test[@]}")
        arch+=("${arch_test[@]}")
    fi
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

wanted=("${debian_run[@]}")
[[ $mode == test ]] && wanted+=("${debian_test[@]}")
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
