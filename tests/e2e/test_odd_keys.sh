#!/usr/bin/env bash
# Keys the program has no use for: characters without a CP437 form and
# function keys are not typed into a line; an arrow key ends a key wait
# like any other key.
# Usage: test_odd_keys.sh [PROGRAM [WORDLIST_DIR]]
set -u
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

lists="$gk_tmp/lists"
mkdir -p "$lists"
printf 'der,Hund\r\n' >"$lists/artikel.txt"
start_program "$lists" "$GK_BIN"
wait_for_row 20 " Deine Wahl  " 60
send_text 1
send_keys Enter
wait_for_text "Wieviel Aufgaben: "
send_text "€łő"
send_keys F1 F12 Left Home
send_text 1
send_keys Enter
wait_for_text "Zeit pro Aufgabe: "
[[ $(screen_row 20) == *"Wieviel Aufgaben: 1▒"* ]] || fail "more than the 1 was typed"
send_keys Enter
wait_for_row 12 "Hund"
send_text "d€r"
send_keys Enter
wait_for_row 18 "Du hattest als Antwort:         dr Hund"
wait_for_row 21 "- Taste -"
send_keys Up
wait_for_row 21 "Drucken (J/N)"
send_text n
send_keys Enter
quit_via_menu
echo "ok: characters without CP437 and function keys are not typed; an arrow ends a key wait"
