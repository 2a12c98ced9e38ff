#!/usr/bin/env bash
# A word list that never ends (a link to /dev/zero) is no word list: after
# the reader's bound the program says so, names the file and ends with
# status 1 and the terminal restored; at the start of a run and when the
# list was replaced after a run had read it.
# Usage: test_endless_list.sh [PROGRAM [WORDLIST_DIR]]
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

# 128 MiB through a sanitizer build take a while.
slow=$((GK_TIMEOUT * 10))

# The screen's message goes with the alternate screen; the same stays on
# the terminal from standard error, wrapped at column 80.
expect_no_list() {
    wait_for_exit "$slow"
    [ "$GK_STATUS" = 1 ] || fail "exit status $GK_STATUS for an endless list"
    check_terminal_restored
    [[ $(screen_text | tr -d '\n') == *"grammatikus: artikel.txt: Das ist keine Wortliste: Auch nach 128 MiB sind noch nicht alle Einträge gelesen."* ]] ||
        fail "no message that names the file"
}

lists="$gk_tmp/lists"
mkdir -p "$lists"
cp "$GK_WORDLISTS"/*.txt "$lists"/
ln -sf /dev/zero "$lists/artikel.txt"
start_program "$lists" "$GK_BIN"
choose_exercise 1 1
expect_no_list
echo "ok: an endless list at the start"

printf 'der,Hund\r\n' >"$lists/artikel.txt.neu"
mv -f "$lists/artikel.txt.neu" "$lists/artikel.txt"
start_program "$lists" "$GK_BIN"
choose_exercise 1 1
wait_for_row 12 "Hund"
send_text der
send_keys Enter
wait_for_row 21 "Drucken (J/N)"
ln -sf /dev/zero "$lists/artikel.txt"
send_text n
send_keys Enter
choose_exercise 1 1
expect_no_list
echo "ok: a list replaced by an endless one between runs"
