#!/usr/bin/env bash
# The umlaut keys in a real terminal: a spelling task whose answer is typed
# with F5 to F8 and Shift+F5 to Shift+F7 alone, on a list written in UTF-8
# with plain line feeds, as a current editor writes it.
# Usage: test_umlaut_keys.sh [PROGRAM [WORDLIST_DIR]]
set -u
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

lists="$gk_tmp/lists"
mkdir -p "$lists"
printf 'Aeoeue,äöüßÄÖÜ\n' >"$lists/lautschr.txt"

start_program "$lists" "$GK_BIN"
choose_exercise 6 1
wait_for_row 8 "Aeoeue"
send_keys F5 F6 F7 F8 S-F5 S-F6 S-F7
wait_for_row 12 "äöüßÄÖÜ"
send_keys Enter
wait_for_text "RICHTIG !"
wait_for_row 14 "Trainierte Übung:    Kniffel"
send_text n
send_keys Enter
wait_for_row 20 " Deine Wahl  "
send_text 7
send_keys Enter
wait_for_exit
[ "$GK_STATUS" = 0 ] || fail "exit status $GK_STATUS"
echo "ok: umlaut keys in a spelling task"
