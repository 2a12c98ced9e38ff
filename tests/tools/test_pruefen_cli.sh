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

# A class folder from the shipped lists.
fresh() {
    rm -rf "${tmp:?}/${1:?}"
    mkdir "$tmp/$1"
    cp "$shipped"/*.txt "$tmp/$1/"
}
# The checker must end by itself; the time-out only keeps a hang from holding the run.
check() { timeout 120 "$program" "$@"; }

# A line typed in a UTF-8 editor into the CP437 list: not usable, and converted.
fresh utf8zeile
{ printf 'der,B\xc3\xa4r\r\n'; tail -n +2 "$shipped/artikel.txt"; } >"$tmp/utf8zeile/artikel.txt"
out=$(check "$tmp/utf8zeile")
[ $? = 1 ] || fail "UTF-8 line: not exit status 1"
[[ $out == *"Zeile 1 in UTF-8 geschrieben"* ]] || fail "UTF-8 line not named: $out"
check --umwandeln "$tmp/utf8zeile" >"$tmp/report" || fail "UTF-8 line: --umwandeln: exit status $?"
check "$tmp/utf8zeile" >/dev/null || fail "UTF-8 line: not usable after --umwandeln"
[[ $(head -c 10 "$tmp/utf8zeile/artikel.txt" | od -An -tx1) == *"42 84 72"* ]] || fail "UTF-8 line: not converted"

# A noun that runs over the frame is named with its columns; a noun of
# 100 MiB (a sparse file) is refused without being read.
fresh lang
printf 'der,Donaudampfschifffahrtsgesellschaftskapitaensmuetze\r\n' >"$tmp/lang/artikel.txt"
out=$(check "$tmp/lang")
[ $? = 1 ] || fail "long noun: not exit status 1"
[[ $out == *"in den Spalten 40 bis 89; Platz ist in den Spalten 40 bis 79."* ]] || fail "long noun not named: $out"
printf 'der,' >"$tmp/lang/artikel.txt"
truncate -s 100M "$tmp/lang/artikel.txt"
out=$(check "$tmp/lang")
[ $? = 1 ] || fail "100 MiB noun: not exit status 1"
[[ $out == *"FEHLER: Die Datei ist 104857600 Byte groß"* ]] || fail "100 MiB noun: $out"
[ "${#out}" -lt 20000 ] || fail "100 MiB noun: a report of ${#out} characters"

# The end mark of old editors ends the list: what follows is neither judged
# nor converted, and stays as it was.
fresh endezeichen
printf '\xef\xbb\xbfSchbiel,Spiel\r\n\x1a\xff' >"$tmp/endezeichen/lautschr.txt"
out=$(check "$tmp/endezeichen") || fail "end mark: exit status $?: $out"
[[ $out == *"--umwandeln schreibt sie als CP437"* ]] || fail "end mark: UTF-8 not named: $out"
out=$(check --umwandeln "$tmp/endezeichen") || fail "end mark: --umwandeln: exit status $?: $out"
[[ $out == *"Ab Zeichen 26 in Zeile 2 (dort endet die Liste für das Programm) bleibt der Rest, wie er war."* ]] ||
    fail "end mark: what was kept not said: $out"
[[ $(od -An -tx1 "$tmp/endezeichen/lautschr.txt" | tr -d ' \n') == "536368626965""6c2c""537069656c""0d0a1aff" ]] ||
    fail "end mark: not converted as expected: $(od -An -tx1 "$tmp/endezeichen/lautschr.txt")"

# A missing comma on the first line shifts every pair after it.
fresh komma
{ printf 'Hund Hunde\r\n'; tail -n +2 "$shipped/plural.txt"; } >"$tmp/komma/plural.txt"
out=$(check "$tmp/komma")
[ $? = 1 ] || fail "missing comma: not exit status 1"
[[ $out == *"FEHLER: Zeile 1: 1 Eintrag statt 2"* ]] || fail "missing comma not named: $out"

# Meanings that do not fit the table fail the check, lists and all usable;
# --umwandeln leaves them as they are, UTF-8.
fresh bedeutungen
printf 'wort\ten\ttr\nHund\tdog\n' >"$tmp/bedeutungen/bedeutungen.txt"
cp "$tmp/bedeutungen/bedeutungen.txt" "$tmp/bedeutungen.orig"
out=$(check --umwandeln "$tmp/bedeutungen")
[ $? = 1 ] || fail "meanings: not exit status 1"
[[ $out == *"FEHLER: Zeile 2: 2 Spalten statt 3"* ]] || fail "meanings: row not named: $out"
[[ $out == *"Alle sechs Listen sind brauchbar."*"Die Bedeutungen (bedeutungen.txt) brauchen Arbeit."* ]] ||
    fail "meanings: summary: $out"
cmp -s "$tmp/bedeutungen/bedeutungen.txt" "$tmp/bedeutungen.orig" || fail "meanings: rewritten"

# A FIFO without a writer and a link to a device that never ends.
fresh fifo
rm "$tmp/fifo/artikel.txt" "$tmp/fifo/plural.txt"
mkfifo "$tmp/fifo/artikel.txt"
ln -s /dev/zero "$tmp/fifo/plural.txt"
out=$(check "$tmp/fifo")
[ $? = 1 ] || fail "FIFO: not exit status 1 (124 is the time-out)"
[[ $out == *"Keine gewöhnliche Datei"* ]] || fail "FIFO: $out"
check --umwandeln "$tmp/fifo" >/dev/null
[ $? = 1 ] || fail "FIFO: --umwandeln: not exit status 1"
[ -p "$tmp/fifo/artikel.txt" ] || fail "FIFO: replaced"

# A list that is a link is refused, and its target is left as it was.
fresh link
iconv -f CP437 -t UTF-8 "$shipped/artikel.txt" >"$tmp/geteilt.txt"
cp "$tmp/geteilt.txt" "$tmp/geteilt.orig"
ln -sf "$tmp/geteilt.txt" "$tmp/link/artikel.txt"
out=$(check --umwandeln "$tmp/link")
[ $? = 1 ] || fail "link: not exit status 1"
[[ $out == *"symbolische Verknüpfung auf $tmp/geteilt.txt"* ]] || fail "link: $out"
cmp -s "$tmp/geteilt.txt" "$tmp/geteilt.orig" || fail "link: target changed"
[ -L "$tmp/link/artikel.txt" ] || fail "link: replaced"

# A leftover artikel.txt.neu that links elsewhere is never written through.
fresh neu
iconv -f CP437 -t UTF-8 "$shipped/artikel.txt" >"$tmp/neu/artikel.txt"
echo "fremd" >"$tmp/fremd.txt"
ln -s "$tmp/fremd.txt" "$tmp/neu/artikel.txt.neu"
out=$(check --umwandeln "$tmp/neu")
[ $? = 1 ] || fail "leftover .neu: not exit status 1"
[[ $out == *"liegt schon artikel.txt.neu"* ]] || fail "leftover .neu: $out"
[ "$(cat "$tmp/fremd.txt")" = fremd ] || fail "leftover .neu: written through"

# A read-only list is not replaced, even where the folder may be written.
fresh schreibgeschuetzt
iconv -f CP437 -t UTF-8 "$shipped/artikel.txt" >"$tmp/schreibgeschuetzt/artikel.txt"
cp "$tmp/schreibgeschuetzt/artikel.txt" "$tmp/artikel.orig"
chmod a-w "$tmp/schreibgeschuetzt/artikel.txt"
out=$(check --umwandeln "$tmp/schreibgeschuetzt")
[ $? = 1 ] || fail "read-only: not exit status 1"
[[ $out == *"schreibgeschützt"* ]] || fail "read-only: $out"
cmp -s "$tmp/schreibgeschuetzt/artikel.txt" "$tmp/artikel.orig" || fail "read-only: replaced"
[ ! -e "$tmp/schreibgeschuetzt/artikel.txt.bak" ] || fail "read-only: backup made"

# A second conversion keeps the first backup.
fresh zweimal
iconv -f CP437 -t UTF-8 "$shipped/artikel.txt" >"$tmp/zweimal/artikel.txt"
check --umwandeln "$tmp/zweimal" >/dev/null || fail "twice: first run"
iconv -f CP437 -t UTF-8 "$shipped/artikel.txt" | tr -d '\r' >"$tmp/zweimal/artikel.txt"
out=$(check --umwandeln "$tmp/zweimal") || fail "twice: second run"
[[ $out == *"die alte Fassung ist artikel.txt.bak.2"* ]] || fail "twice: $out"
cmp -s "$tmp/zweimal/artikel.txt.bak" <(iconv -f CP437 -t UTF-8 "$shipped/artikel.txt") || fail "twice: first backup replaced"
# --json: one JSON object with the lists' items and messages, the same exit status.
out=$(check --json "$shipped") || fail "--json on the shipped lists: exit status $?"
python3 -c '
import json, sys
folder = json.loads(sys.argv[1])
assert folder["usable"] is True, folder
assert [l["file"] for l in folder["lists"]] == ["artikel.txt", "konjug.txt", "plural.txt", "steigern.txt", "gegensa.txt", "lautschr.txt"]
assert all(l["usable"] and l["messages"] == [] and len(l["items"]) == l["itemLimit"] for l in folder["lists"]), folder
' "$out" || fail "--json on the shipped lists: $out"
fresh json
printf 'der,Hund\r\n\tdie,Katze\r\n' >"$tmp/json/artikel.txt"
out=$(check --json "$tmp/json")
[ $? = 1 ] || fail "--json, a list not usable: not exit status 1"
python3 -c '
import json, sys
folder = json.loads(sys.argv[1])
articles = folder["lists"][0]
assert folder["usable"] is False and articles["usable"] is False, folder
assert articles["items"] == ["der", "Hund", "\tdie", "Katze"] and articles["itemLines"] == [1, 1, 2, 2], articles
assert [(m["severity"], m["lines"], m["items"]) for m in articles["messages"]] == [("refuse", [2], [3]), ("warn", [2], [])], articles
' "$out" || fail "--json, a list not usable: $out"
printf 'wort\ten\nHund\tdog\n\tcat\n' >"$tmp/json/bedeutungen.txt"
out=$(check --json "$tmp/json")
python3 -c '
import json, sys
meanings = json.loads(sys.argv[1])["meanings"]
assert meanings["usable"] is False and meanings["withoutRow"][0] == "Katze", meanings
assert [(m["severity"], m["lines"], m["column"]) for m in meanings["messages"]] == [("refuse", [3], 1), ("warn", [], None)], meanings
' "$out" || fail "--json with meanings: $out"
check --json --umwandeln "$tmp/json" >/dev/null 2>&1
[ $? = 2 ] || fail "--json with --umwandeln: not exit status 2"
echo "ok: checker exit status and conversion"
