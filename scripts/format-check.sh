#!/usr/bin/env bash
# Fails if any C++ source differs from the style in .clang-format. The tree is formatted with
# clang-format 14 (Debian bookworm's clang-format); other major versions lay out some code
# differently, so with another one this says which to install rather than listing a whole
# tree of false differences.
#
#   scripts/format-check.sh         CLANG_FORMAT=/path/to/clang-format picks the binary
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

wanted=14
install_hint="install clang-format $wanted (the package clang-format on Debian bookworm, \
clang-format-$wanted on other Debian and Ubuntu releases) or point CLANG_FORMAT at it"

tool=${CLANG_FORMAT:-}
if [[ -z $tool ]]; then
    for name in "clang-format-$wanted" clang-format; do
        if command -v "$name" >/dev/null; then
            tool=$name
            break
        fi
    done
fi
if [[ -z $tool ]]; then
    echo "${0##*/}: clang-format is not installed; $install_hint" >&2
    exit 1
fi

# "Debian clang-format version 14.0.6", "clang-format version 18.1.8 (Fedora 18.1.8-1.fc40)"
version=$("$tool" --version 2>/dev/null) || version=
if [[ ! $version =~ version\ ([0-9]+)\. ]]; then
    echo "${0##*/}: cannot tell the version of $tool ('$version'); $install_hint" >&2
    exit 1
fi
major=${BASH_REMATCH[1]}
if ((major != wanted)); then
    echo "${0##*/}: $tool is clang-format $major, but the tree is formatted with clang-format" \
        "$wanted, and other versions lay it out differently; $install_hint" >&2
    exit 1
fi

mapfile -d '' sources < <(find colour window picking platform tests bench \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
"$tool" --dry-run --Werror "${sources[@]}"
echo "${0##*/}: ${#sources[@]} files match clang-format $major"
