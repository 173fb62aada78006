#!/usr/bin/env bash
# As root, run-with-sway runs its session as nobody. A command, its files and TMPDIR kept where
# nobody cannot read them (a checkout in root's home, mode 700) must still work there, from
# copies, while arguments nobody can read as they are and plain words reach it unchanged.
#
#   private_files_test.sh RUN_WITH_SWAY
#
# Exits 77 (skipped) when not run as root: then the session runs as the caller.
set -euo pipefail

run_with_sway=$1
((EUID == 0)) || { echo "skipped: only root's session runs as nobody"; exit 77; }

private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
chmod 700 "$private"
mkdir -p "$private/home/checkout/tools" "$private/tmp"
checkout=$private/home/checkout
printf '#3C5A78\n' >"$checkout/tools/colour"
printf '#!/bin/sh\necho tool ran\n' >"$checkout/tools/tool"
chmod 700 "$checkout/tools/tool"
# What the session sees, one line each, for the checks below.
cat >"$checkout/report" <<'EOF'
#!/bin/sh
echo "user $(id -un)"
echo "self $0"
echo "colour $(cat "$1/colour")"
"$1/tool"
echo "readable $2"
echo "word $3"
echo "tmpdir ${TMPDIR:-unset}"
echo "write $(touch "$SESSION_DIR/written" && echo ok)"
EOF
chmod 700 "$checkout/report"

output=$(TMPDIR=$private/tmp "$run_with_sway" -- "$checkout/report" "$checkout/tools" \
    /etc/passwd plain-word)
echo "$output"

failures=0
expect() {  # LINE: a line the session must have printed
    if ! grep -qxF -- "$1" <<<"$output"; then
        echo "FAIL: no line '$1'" >&2
        failures=$((failures + 1))
    fi
}
expect "user nobody"
expect "colour #3C5A78"
expect "tool ran"
expect "readable /etc/passwd"
expect "word plain-word"
expect "tmpdir unset"
expect "write ok"

# The command ran from a copy, and that copy went with the session.
self=$(sed -n 's/^self //p' <<<"$output")
case $self in
    "$checkout"/* | "") echo "FAIL: the command ran from '$self', not from a copy" >&2
        failures=$((failures + 1)) ;;
esac
if [[ -n $self && -e $self ]]; then
    echo "FAIL: the copy $self is still there after the session" >&2
    failures=$((failures + 1))
fi
# nobody could not have read the originals.
if setpriv --reuid=nobody --regid=nogroup --clear-groups -- test -r "$checkout/report"; then
    echo "FAIL: nobody can read $checkout/report, so this proves nothing" >&2
    failures=$((failures + 1))
fi

# A test kept beside the session script (as the Python desktop tests are) runs from the
# session's copy of that folder, so the files beside it, which it imports, come along.
mkdir "$checkout/wayland"
cp -R -- "$(dirname -- "$run_with_sway")"/. "$checkout/wayland/"
printf 'echo "neighbour ran"\n' >"$checkout/wayland/neighbour.sh"
printf '#!/bin/sh\n. "$(dirname "$0")/neighbour.sh"\n' >"$checkout/wayland/beside"
chmod 700 "$checkout/wayland/beside"
beside=$("$checkout/wayland/run-with-sway" -- "$checkout/wayland/beside") || beside=
echo "$beside"
if ! grep -qxF "neighbour ran" <<<"$beside"; then
    echo "FAIL: a command beside the session script did not find its neighbour" >&2
    failures=$((failures + 1))
fi
((failures == 0)) || exit 1
echo "passed"
