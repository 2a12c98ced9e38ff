#!/usr/bin/env bash
# Fails, naming the files, where a shell script has a finding of shellcheck
# or a C++ file is not laid out as .clang-format says. The layout is
# clang-format 14's, as Debian 12 has it: another version lays out some
# lines differently.
# Run by scripts/test.sh before anything is built: it takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tree's own files: what a build, a package build or a fuzzing run left
# behind is not ours to check.
tree_files() {
    find . \( -path ./.git -o -path './build*' -o -path ./web/node_modules -o -path './obj-*' \
        -o -path ./debian/.debhelper -o -path ./debian/tmp -o -path ./debian/klasse-build \
        -o -path ./fuzz-findings \) -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort
}

# Without its tool a check would fail for the wrong reason.
need() {
    command -v "$1" > /dev/null ||
        { echo "FEHLER: $1 fehlt; scripts/install-deps.sh test installiert es." >&2; exit 1; }
}

failed=0

need shellcheck
# Shell scripts by name or by their first line, as the scripts in debian/
# have no ending.
mapfile -t scripts < <(tree_files | tr '\n' '\0' | xargs -0 awk '
    FNR == 1 { if (FILENAME ~ /\.sh$/ || /^#!.*[\/ ](ba)?sh([ \t]|$)/) print FILENAME; nextfile }')
if ! shellcheck --format=gcc "${scripts[@]}"; then
    echo "FEHLER: shellcheck findet etwas in diesen Skripten (oben)." >&2
    failed=1
fi

need clang-format-14
mapfile -t sources < <(tree_files | grep -E '^(src|tests|bench)/.*\.(cpp|h)$')
# One run over all files; the files come from its messages.
status=0
output=$(clang-format-14 --dry-run --Werror "${sources[@]}" 2>&1) || status=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$output" | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "FEHLER: nicht wie .clang-format gesetzt (clang-format-14 -i DATEI... setzt sie so):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    failed=1
elif [ "$status" -ne 0 ]; then
    # No file named, yet a failure: the configuration or a file it cannot read.
    echo "$output" >&2
    echo "FEHLER: clang-format-14 endet mit Status $status." >&2
    failed=1
fi

exit $failed
