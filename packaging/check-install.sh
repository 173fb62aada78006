#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR under /usr, as a package would, and checks the
# desktop integration files there: the menu entry, the AppStream metadata, the icons (pixel
# for pixel against the XPM the window uses), the manual page and the GNOME Shell extension.
#
#   check-install.sh BUILD_DIR XPM          (PYTHON picks the interpreter; default python3)
set -euo pipefail

(($# == 2)) || { echo "usage: ${0##*/} BUILD_DIR XPM" >&2; exit 2; }
build=$1
xpm=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
id=example.quarnel.Tintovo

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tintovo-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    exit 1
fi
share=$root/usr/share
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

[[ -x $root/usr/bin/tintovo ]] || fail "usr/bin/tintovo is not installed"

# desktop-file-validate exits 0 on warnings; only its hints (such as two main categories) pass.
desktop=$share/applications/$id.desktop
if ! out=$(desktop-file-validate "$desktop" 2>&1) || grep -Eq '(error|warning):' <<<"$out"; then
    fail "desktop-file-validate: $out"
fi
grep -qx "Icon=$id" "$desktop" || fail "$id.desktop does not name the icon $id"
# KWin matches the program's executable against Exec= as a whole path, and then lets it
# capture the screen.
grep -qx "Exec=/usr/bin/tintovo" "$desktop" || fail "$id.desktop does not run /usr/bin/tintovo"
grep -qx "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2" "$desktop" ||
    fail "$id.desktop does not ask KWin for its area capture"

# Exits non-zero on errors and warnings; infos and pedantic notes pass.
metainfo=$share/metainfo/$id.metainfo.xml
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "$id.metainfo.xml does not launch $id.desktop"

"${PYTHON:-python3}" "$here/icon.py" check "$xpm" \
    "$share/icons/hicolor/32x32/apps/$id.png" "$share/icons/hicolor/scalable/apps/$id.svg" ||
    fail "the hicolor icons differ from $xpm"

# The same check lintian makes: groff must render the page without a warning.
man_page=$share/man/man1/tintovo.1.gz
if [[ ! -f $man_page ]]; then
    fail "no manual page"
elif command -v man >/dev/null 2>&1; then
    out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$man_page" 2>&1 >/dev/null) || true
    [[ -z $out ]] || fail "man page: $out"
fi

[[ -s $share/doc/tintovo/copyright ]] || fail "no copyright file"

# The Shell finds an extension by its folder, which must be named after the uuid in it.
extension_uuid=pixel-reader@tintovo.quarnel.example
extension=$share/gnome-shell/extensions/$extension_uuid
if [[ ! -f $extension/extension.js || ! -f $extension/metadata.json ]]; then
    fail "the GNOME Shell extension is not installed in $extension_uuid"
elif ! out=$("${PYTHON:-python3}" -c '
import json, sys
metadata = json.load(open(sys.argv[1]))
assert metadata["uuid"] == sys.argv[2], "uuid " + metadata["uuid"]
assert metadata["shell-version"] == ["43"], "shell-version %s" % metadata["shell-version"]
' "$extension/metadata.json" "$extension_uuid" 2>&1); then
    fail "the extension's metadata.json: ${out##*$'\n'}"
fi

((failed == 0)) && echo "packaging files: all checks passed"
exit "$failed"
