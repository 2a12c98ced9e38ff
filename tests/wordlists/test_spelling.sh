#!/usr/bin/env bash
# Every word of every shipped set is known to the German dictionary, except
# the spellings by ear in lautschr.txt, which it must not know: a correct
# spelling there would mark a pupil wrong for writing it.
# Usage: test_spelling.sh WORDLIST_DIR
# Exit status 77 (skipped) when hunspell or its German dictionary is missing.
set -u
shipped=$1
if ! command -v hunspell >/dev/null || ! hunspell -D 2>&1 | grep -q '/de_DE$'; then
    echo "skipped: hunspell with the German dictionary (hunspell-de-de) is not installed"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

# One line per item: entries end at a comma or a line end, blanks around them
# do not count (the lists hold no quoted entries).
items() { iconv -f CP437 -t UTF-8 "$1" | tr -d '\r' | tr ',' '\n' | sed 's/^ *//; s/ *$//'; }
unknown() { hunspell -d de_DE -i utf-8 -l "$1" | sort -u; }

for set in "$shipped" "$shipped"/*/; do
    set=${set%/}
    : >"$tmp/known"
    for list in artikel konjug plural steigern gegensa; do
        items "$set/$list.txt" | tr ' ' '\n' >>"$tmp/known"
    done
    # lautschr.txt: a spelling by ear, then the correct one.
    items "$set/lautschr.txt" | awk 'NR % 2 == 1' >"$tmp/by-ear"
    items "$set/lautschr.txt" | awk 'NR % 2 == 0' >>"$tmp/known"
    words=$(sort -u "$tmp/known" | grep -c .)
    [ "$words" -gt 0 ] || { echo "FAIL: $set: no words read"; failed=1; continue; }

    wrong=$(unknown "$tmp/known")
    if [ -n "$wrong" ]; then
        echo "FAIL: $set: not in the dictionary: ${wrong//$'\n'/ }"
        failed=1
    fi
    # Each spelling by ear on its own: hunspell -l lists the unknown ones.
    while read -r word; do
        if [ -z "$(printf '%s\n' "$word" | hunspell -d de_DE -i utf-8 -l)" ]; then
            echo "FAIL: $set/lautschr.txt: \"$word\" is a correct spelling, not one by ear"
            failed=1
        fi
    done <"$tmp/by-ear"
    echo "$set: $words words known, $(grep -c . "$tmp/by-ear") spellings by ear checked"
done
[ $failed = 0 ] && echo "ok: spelling of every set"
exit $failed
