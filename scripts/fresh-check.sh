#!/usr/bin/env bash
# Tries the README's two commands on a fresh machine: a minimal Debian bookworm made with
# `debootstrap --variant=minbase` from the Debian archive that this machine's apt uses, with
# only git and make added and no display. The commit under test is cloned into root's home
# (mode 700), where as root `make run` must install what it needs, build and start the program,
# which refuses in one line and exits 1 without a display, and `make test` must pass. At the
# same time, on a second fresh system, an ordinary user with password-less sudo does the same
# in a clone in their own home.
#
#   scripts/fresh-check.sh          as root (make fresh-check)
#
# FRESH_CHECK_CACHE (default /var/tmp/tintovo-fresh-check) keeps the base system and the
# downloaded packages between runs, and the logs of the last run (with each make test's
# test-results.xml, ctest's JUnit record, as LABEL-test-results.xml); every run starts from a
# fresh copy of the base, with nothing of Tintovo's installed. JOBS, when set, reaches make as
# it is. The whole run happens in private mount and PID namespaces, so its mounts and any
# process left in the fresh systems go with it, however it ends.
set -euo pipefail

name=${0##*/}
die() {
    echo "$name: $*" >&2
    exit 1
}

# The exact line the program prints when it finds no display.
refusal='tintovo: cannot start: no X display (DISPLAY is not set); run it inside an X11 or XWayland session'
suite=bookworm
newcomer=newcomer
host=tintovo-fresh

if [[ ${FRESH_CHECK_NAMESPACE:-} != "$$" ]]; then
    ((EUID == 0)) || die "needs root for debootstrap, chroot and mounts; run: sudo make fresh-check"
    for tool in debootstrap unshare chroot git flock; do
        command -v "$tool" >/dev/null || die "$tool is not installed (scripts/install-deps.sh fresh)"
    done
    # In the new PID namespace this script is process 1, which is how it knows it got there.
    exec unshare --mount --pid --uts --fork --mount-proc --propagation private \
        --kill-child=TERM -- env FRESH_CHECK_NAMESPACE=1 bash "$0" "$@"
fi
[[ $$ == 1 ]] || die "not in a PID namespace of its own"
hostname "$host"

# The checkout may be another user's (sudo make fresh-check); it is only read.
git_here() { git -c safe.directory='*' -C "$here" "$@"; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
commit=$(git_here rev-parse HEAD)
cache=${FRESH_CHECK_CACHE:-/var/tmp/tintovo-fresh-check}
[[ $cache == /* && $cache != *[[:space:]]* ]] || die "FRESH_CHECK_CACHE must be an absolute path without spaces"
mkdir -p "$cache/logs"
exec 9>"$cache/lock"
flock -n 9 || die "another fresh-check is using $cache"
rm -f "$cache"/logs/*
started=$SECONDS
umask 022

say() { echo "$name: $*"; }
seconds() { echo "$((SECONDS - $1)) s"; }

# --- What this machine's apt uses --------------------------------------------------------------

# "URI SUITE" for every enabled deb source with the main component, in the order apt reads them.
apt_sources() {
    local file type uri dist components
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -r $file ]] || continue
        # deb [options] URI SUITE COMPONENT...
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" | while read -r type uri dist components; do
            [[ $type == deb && " $components " == *" main "* ]] && echo "$uri $dist"
        done
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -r $file ]] || continue
        # deb822 stanzas; a field may go on over lines that start with a blank.
        awk 'BEGIN { RS = ""; FS = "\n" }
        {
            split("", field); key = ""
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^#/) continue
                if ($i ~ /^[ \t]/) { field[key] = field[key] " " $i; continue }
                key = tolower(substr($i, 1, index($i, ":") - 1))
                field[key] = substr($i, index($i, ":") + 1)
            }
            if (tolower(field["enabled"]) ~ /no/) next
            if ((" " field["types"] " ") !~ /[ \t]deb[ \t]/) next
            if ((" " field["components"] " ") !~ /[ \t]main[ \t]/) next
            n = split(field["uris"], uris, /[ \t]+/)
            m = split(field["suites"], suites, /[ \t]+/)
            for (u = 1; u <= n; u++)
                for (s = 1; s <= m; s++)
                    if (uris[u] != "" && suites[s] != "") print uris[u], suites[s]
        }' "$file"
    done
}

archive=
sources_list=
while read -r uri dist; do
    case $dist in
        "$suite") [[ -n $archive ]] || archive=$uri ;;
        "$suite-updates" | "$suite-security") ;;
        *) continue ;;
    esac
    sources_list+="deb $uri $dist main"$'\n'
done < <(apt_sources | awk '!seen[$0]++')
[[ -n $archive ]] ||
    die "this machine's apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d) name no Debian $suite archive with main"
# How this machine reaches the archive: its proxies, and whether an old Release file is fine.
acquire=$(apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|(https?|ftp)::Proxy)' || true)
base_packages=(git make)
# apt in the new system reaches an https archive only with the certificates already there.
bootstrap_options=(--variant=minbase)
[[ $sources_list != *https://* ]] || bootstrap_options+=(--include=ca-certificates)

# --- Mounts, processes and clean-up ----------------------------------------------------------

mounts_under() { # ROOT: its mount points, deepest first
    awk -v root="$1" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo |
        sort -r
}

# The packages it downloads are kept in the cache, one folder for each NAME.
mount_system() { # ROOT NAME
    local root=$1
    mkdir -p "$cache/archives/$2/partial"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
    mount --bind "$cache/archives/$2" "$root/var/cache/apt/archives"
}

# Ends every process running inside ROOT, then takes down every mount under it. Fails if one
# stays, so that nothing is ever removed through a mount.
release() { # ROOT
    local root=$1 proc pid link mounts tries
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        ((pid != $$)) || continue
        link=$(readlink "$proc/root" 2>/dev/null) || continue
        [[ $link == "$root" || $link == "$root"/* ]] && kill -KILL "$pid" 2>/dev/null
    done
    for ((tries = 0; tries < 5; tries++)); do
        mapfile -t mounts < <(mounts_under "$root")
        ((${#mounts[@]})) || return 0
        umount "${mounts[@]}" 2>/dev/null || umount -l "${mounts[@]}" 2>/dev/null || true
        sleep 0.2
    done
    mapfile -t mounts < <(mounts_under "$root")
    ((${#mounts[@]} == 0)) || { echo "$name: still mounted: ${mounts[*]}" >&2; return 1; }
}

remove_root() { # ROOT
    [[ -d $1 ]] || return 0
    release "$1" && rm -rf --one-file-system "$1"
}

roots=()
cleanup() {
    local root status=$? job
    # The checks running beside this one first, so that none mounts anything any more.
    for job in $(jobs -p); do
        kill -KILL "$job" 2>/dev/null || true
        wait "$job" 2>/dev/null || true
    done
    for root in "${roots[@]}"; do
        remove_root "$root" || status=1
    done
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# In ROOT, as USER's login shell started from their home, with no display: COMMAND-TEXT.
as_user() { # ROOT USER COMMAND-TEXT
    local keep=()
    [[ -z ${JOBS:-} ]] || keep=(-w JOBS)
    chroot "$1" /usr/sbin/runuser "${keep[@]}" -l "$2" -c "$3" </dev/null
}

show_tail() { # FILE...
    local file
    for file in "$@"; do
        echo "--- last lines of $file" >&2
        tail -n 40 "$file" >&2 || true
    done
}

# --- The base system, cached -------------------------------------------------------------------

# Rebuilt when what it is made from changes (this script included), or when it is a week old.
base=$cache/base
recipe="suite $suite from $archive
$sources_list$acquire
packages ${base_packages[*]} ${bootstrap_options[*]}
made by $(sha256sum <"${BASH_SOURCE[0]}")"
if [[ ! -f $base/.recipe ]] || [[ $(cat "$base/.recipe") != "$recipe" ]] ||
    [[ -n $(find "$base/.recipe" -mtime +7) ]]; then
    t=$SECONDS
    say "making a minimal Debian $suite from $archive"
    roots+=("$cache/base.new")
    remove_root "$cache/base.new"
    proxy=$(apt-config dump | sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p')
    if ! http_proxy=${http_proxy:-$proxy} debootstrap "${bootstrap_options[@]}" "$suite" \
        "$cache/base.new" "$archive" >"$cache/logs/debootstrap.log" 2>&1; then
        show_tail "$cache/logs/debootstrap.log" "$cache/base.new/debootstrap/debootstrap.log"
        die "debootstrap failed"
    fi
    rm -f "$cache/base.new"/var/cache/apt/archives/*.deb
    printf '%s' "$sources_list" >"$cache/base.new/etc/apt/sources.list"
    [[ -z $acquire ]] || echo "$acquire" >"$cache/base.new/etc/apt/apt.conf.d/01this-machine"
    echo "$host" >"$cache/base.new/etc/hostname"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' \
        "$host" >"$cache/base.new/etc/hosts"
    # No daemon starts inside: these systems are only for building and testing. dpkg need not
    # sync every file of a system that is thrown away.
    printf '#!/bin/sh\nexit 101\n' >"$cache/base.new/usr/sbin/policy-rc.d"
    chmod 755 "$cache/base.new/usr/sbin/policy-rc.d"
    echo force-unsafe-io >"$cache/base.new/etc/dpkg/dpkg.cfg.d/unsafe-io"
    cp /etc/resolv.conf "$cache/base.new/etc/resolv.conf"
    mount_system "$cache/base.new" base
    if ! chroot "$cache/base.new" /bin/sh -c "apt-get -q update &&
        DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends ${base_packages[*]}" \
        </dev/null >"$cache/logs/base-packages.log" 2>&1; then
        show_tail "$cache/logs/base-packages.log"
        die "could not add ${base_packages[*]} to the base system"
    fi
    release "$cache/base.new"
    echo "$recipe" >"$cache/base.new/.recipe"
    remove_root "$base"
    mv "$cache/base.new" "$base"
    roots=()
    say "base system ready ($(seconds "$t"))"
fi

# A fresh copy of the base in $root, mounted, with the commit under test in /srv/tintovo.git.
new_system() { # NAME
    root=$cache/run-$1
    remove_root "$root"
    roots+=("$root")
    cp -a "$base" "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount_system "$root" "$1"
    git init -q --bare --initial-branch=main "$root/srv/tintovo.git"
    git_here push -q "$root/srv/tintovo.git" "$commit:refs/heads/main"
}

# make run: the program is built and started, and with no display it prints its refusal, one
# line, and exits 1, which make reports as its last line. Started again by hand, exactly that.
check_run() { # ROOT USER LABEL
    local root=$1 user=$2 label=$3 t=$SECONDS status=0 log=$cache/logs/$3-make-run
    as_user "$root" "$user" 'cd tintovo && make run' >"$log.out" 2>"$log.err" || status=$?
    local last
    last=$(tail -n 2 "$log.err")
    if ((status != 2)) || [[ $last != "$refusal"$'\n'"make: *** [Makefile:"*": run] Error 1" ]]; then
        show_tail "$log.out" "$log.err"
        die "[$label] make run ended with status $status, not with the program's refusal"
    fi
    status=0
    as_user "$root" "$user" 'cd tintovo && build/tintovo' >"$log.again.out" 2>"$log.again.err" ||
        status=$?
    if ((status != 1)) || [[ -s $log.again.out || $(cat "$log.again.err") != "$refusal" ]]; then
        show_tail "$log.again.out" "$log.again.err"
        die "[$label] build/tintovo without a display: status $status and not only its refusal"
    fi
    say "[$label] make run: installed, built, refused without a display, status 1 ($(seconds "$t"))"
}

check_test() { # ROOT USER LABEL
    local root=$1 user=$2 label=$3 t=$SECONDS log=$cache/logs/$3-make-test.log
    # One at a time: both systems share this machine's network namespace, and with it the
    # abstract sockets of X displays, so two desktop sessions under test would find each
    # other's XWayland on the same display number.
    local status=0
    { flock 8 && as_user "$root" "$user" 'cd tintovo && make test'; } >"$log" 2>&1 \
        8>"$cache/test.lock" || status=$?
    # ctest's record of every test it ran (JUnit, from the test preset), kept for .ci/run's count.
    as_user "$root" "$user" 'cat tintovo/build/test-results.xml' \
        >"$cache/logs/$label-test-results.xml" 2>/dev/null || rm -f "$cache/logs/$label-test-results.xml"
    if ((status != 0)); then
        show_tail "$log"
        die "[$label] make test failed"
    fi
    local summary
    summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
    [[ -n $summary ]] || { show_tail "$log"; die "[$label] make test printed no ctest summary"; }
    say "[$label] make test: $summary ($(seconds "$t"))"
    sed -n '/^The following tests did not run:/,/^$/p' "$log"
}

# As root, from a clone in root's home.
check_as_root() {
    local t=$SECONDS root
    new_system root
    as_user "$root" root 'git clone -q file:///srv/tintovo.git' || die "[root] git clone failed"
    check_run "$root" root root
    check_test "$root" root root
    remove_root "$root"
    say "[root] done ($(seconds "$t"))"
}

# As an ordinary user with sudo, from a clone in their home (mode 700, as adduser makes it).
# git clones only from a repository of its own user's.
check_as_user() {
    local t=$SECONDS root
    new_system "$newcomer"
    if ! chroot "$root" /bin/sh -c "apt-get -q update && DEBIAN_FRONTEND=noninteractive \
            apt-get -q install -y --no-install-recommends sudo &&
        adduser --quiet --disabled-password --comment '' $newcomer &&
        echo '$newcomer ALL=(ALL:ALL) NOPASSWD: ALL' >/etc/sudoers.d/$newcomer &&
        chmod 440 /etc/sudoers.d/$newcomer &&
        chown -R $newcomer: /srv/tintovo.git" </dev/null >"$cache/logs/$newcomer-setup.log" 2>&1
    then
        show_tail "$cache/logs/$newcomer-setup.log"
        die "could not add the user $newcomer with sudo"
    fi
    as_user "$root" "$newcomer" 'git clone -q file:///srv/tintovo.git' ||
        die "[$newcomer] git clone failed"
    check_run "$root" "$newcomer" "$newcomer"
    check_test "$root" "$newcomer" "$newcomer"
    remove_root "$root"
    say "[$newcomer] done ($(seconds "$t"))"
}

dirty=$(git_here status --porcelain --untracked-files=no)
say "checking commit $commit${dirty:+ (uncommitted changes are not part of it)}"
# Both at once, on two fresh systems: most of the time goes into installing packages, which
# leaves cores free for the other's build. The first to fail ends the other.
roots+=("$cache/run-root" "$cache/run-$newcomer")
check_as_root &
check_as_user &
for _ in 1 2; do
    wait -n || { echo "$name: failed after $(seconds "$started")" >&2; exit 1; }
done
say "passed in $(seconds "$started")"
