#!/usr/bin/env bash
# The checker as a script uses it: its exit status and --umwandeln.
# Usage: test_pruefen_cli.sh PROGRAM SHIPPED_WORDLIST_DIR
set -u
program=$1
shipped=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$program" "$shipped") || fail "shipped lists: exit status $?"
[[ $out == *"Alle sechs Listen sind brauchbar."* ]] || fail "shipped lists: $out"

mkdir "$tmp/leer"
"$program" "$tmp/leer" >/dev/null
[ $? = 1 ] || fail "empty folder: not exit status 1"

"$program" --gibt-es-nicht >/dev/null 2>&1
[ $? = 2 ] || fail "unknown option: not exit status 2"

# A class folder from the shipped lists, one of them rewritten in UTF-8.
mkdir "$tmp/klasse"
cp "$shipped"/*.txt "$tmp/klasse/"
iconv -f CP437 -t UTF-8 "$shipped/artikel.txt" | tr -d '\r' >"$tmp/klasse/artikel.txt"
(cd "$tmp/klasse" && "$program" --umwandeln >"$tmp/report") || fail "--umwandeln: exit status $?"
grep -q "die alte Fassung ist artikel.txt.bak" "$tmp/report" || fail "no backup named: $(cat "$tmp/report")"
cmp -s "$shipped/artikel.txt" "$tmp/klasse/artikel.txt" || fail "converted list differs from the shipped one"
[ ! -e "$tmp/klasse/konjug.txt.bak" ] || fail "a CP437 list was rewritten"
echo "ok: checker exit status and conversion"
