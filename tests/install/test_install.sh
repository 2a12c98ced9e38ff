#!/usr/bin/env bash
# cmake --install into a fresh prefix: both programs, the six lists and the
# two manual pages, each page rendered by man without a warning.
# Usage: test_install.sh BUILD_DIR SOURCE_WORDLIST_DIR
set -u
build=$1
shipped=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

for program in grammatikus grammatikus-pruefen; do
    [ -x "$prefix/bin/$program" ] || fail "no program bin/$program"
done
for list in artikel.txt konjug.txt plural.txt steigern.txt gegensa.txt lautschr.txt; do
    cmp -s "$shipped/$list" "$prefix/share/grammatikus/wortlisten/$list" || fail "list $list missing or changed"
done
# The installed checker finds the installed lists usable.
"$prefix/bin/grammatikus-pruefen" "$prefix/share/grammatikus/wortlisten" >/dev/null ||
    fail "installed lists not usable"

for page in man6/grammatikus.6 man1/grammatikus-pruefen.1; do
    file="$prefix/share/man/$page"
    [ -f "$file" ] || fail "no manual page share/man/$page"
    warnings=$(MANWIDTH=80 man -l --warnings "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    text=$(MANWIDTH=80 man -l "$file" 2>/dev/null)
    [[ $text == *"EXIT-STATUS"* && $text == *"BEISPIELE"* ]] || fail "$page does not render: $text"
done
echo "ok: installed tree"
