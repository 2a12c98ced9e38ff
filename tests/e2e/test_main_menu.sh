#!/usr/bin/env bash
# The main menu in a real terminal: glyphs, a choice outside the menu, a
# line that is no number, the end through "Ende", and a missing word list.
# Usage: test_main_menu.sh [PROGRAM [WORDLIST_DIR]]
set -u
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

start_program "$GK_WORDLISTS" "$GK_BIN"
wait_for_row 20 " Deine Wahl  " 60
[[ $(screen_row 1) == "┌──────"*"─┐" ]] || fail "frame line 1"
wait_for_row 3 "GRAMMATIKUS - EIN TRAININGSPROGRAMM !"
wait_for_row 6 "─ WÄHLE AUS! ─"
wait_for_row 13 "▒ Gegensätze bestimmen      (5)▒"
wait_for_row 16 " Ende                      (7)"
# The blinking title is sent as bright white with blink.
tm capture-pane -p -e | sed -n 6p | grep -q $'\e\\[[0-9;]*5[;m]' || fail "row 6 does not blink"

# 8 is no menu entry: the menu is drawn again, the typed 8 is gone.
send_text 8
wait_for_row 20 " Deine Wahl  8"
send_keys Enter
wait_for_row 20 "│▒▒▒ Deine Wahl  ▒▒▒"

# A word is rejected by the line input, with the prompt again below.
send_text abc
send_keys Enter
wait_for_row 21 "Korrigieren Sie die Eingabe"
wait_for_row 22 " Deine Wahl  "
send_text 7
send_keys Enter
wait_for_exit
[ "$GK_STATUS" = 0 ] || fail "Ende: exit status $GK_STATUS"
check_terminal_restored
echo "ok: menu, wrong choice, no number, Ende"

# Without its word list an exercise ends the program, and says why where
# the message stays: on the normal screen after the terminal is restored.
empty="$gk_tmp/empty"
mkdir -p "$empty"
start_program "$empty" "$GK_BIN"
choose_exercise 1 1
wait_for_exit
[ "$GK_STATUS" = 1 ] || fail "missing list: exit status $GK_STATUS, expected 1"
wait_for_text "artikel.txt: Datei nicht gefunden"
check_terminal_restored
echo "ok: missing word list"

# The wait message is on the screen before the list is opened and while it
# is read: a pipe that nobody writes to yet holds the program right there.
slow="$gk_tmp/slow"
mkdir -p "$slow"
mkfifo "$slow/artikel.txt"
start_program "$slow" "$GK_BIN"
choose_exercise 1 1
wait_for_row 4 "           Bitte etwas Geduld. Ihr Computer füllt den Speicher!"
# The open on our side waits for the program's; it must not wait forever.
# shellcheck disable=SC2016 # expanded by the inner shell
timeout "$GK_TIMEOUT" sh -c 'printf "der,Hund\r\n" >"$1"' sh "$slow/artikel.txt" ||
    fail "the program never opened its word list"
wait_for_row 8 "der - die - das"
wait_for_row 12 "Hund"
send_text der
send_keys Enter
wait_for_row 21 "Drucken (J/N)"
send_text N
send_keys Enter
wait_for_row 20 " Deine Wahl  "
send_text 7
send_keys Enter
wait_for_exit
[ "$GK_STATUS" = 0 ] || fail "slow list: exit status $GK_STATUS"
echo "ok: wait message while the list is read from a pipe"
