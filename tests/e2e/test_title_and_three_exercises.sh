#!/usr/bin/env bash
# The title screen up to the menu, then one task each of the comparison,
# opposites and spelling-puzzle exercises on one-entry lists.
# Usage: test_title_and_three_exercises.sh [PROGRAM [WORDLIST_DIR]]
set -u
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

lists="$gk_tmp/lists"
mkdir -p "$lists"
as_word_list() { printf '%s\n' "$2" | iconv -f UTF-8 -t CP437 | sed 's/$/\r/' >"$lists/$1"; }
as_word_list steigern.txt "groß, größer, am größten"
as_word_list gegensa.txt "Tag, Nacht"
as_word_list lautschr.txt "Schbiel, Spiel"

answer() {
    send_text "$1"
    send_keys Enter
}

# run_one CHOICE: one task, from the menu to the first screen of the task.
run_one() { choose_exercise "$1" 1; }

start_program "$lists" "$GK_BIN"
wait_for_row 1 "╔═══"
wait_for_row 2 "G   R   A   M   M   A   T   I   K   U   S"
wait_for_row 7 "║Ein Programm zum Training der besonderen║"
wait_for_row 11 "║Schüler fremdsprachlicher Herkunft."
wait_for_row 20 "║  Version 1.3 (Mai.1992)"
wait_for_row 4 "▓▓▓▓"
# Then the main menu on a cleared screen.
wait_for_row 20 " Deine Wahl  " 60
wait_for_row 1 "┌───"
[[ $(screen_text) != *"Version 1.3"* ]] || fail "the title is still on the screen"

run_one 4
wait_for_row 6 "Steigere folgendes Adjektiv !"
wait_for_row 8 "groß"
wait_for_row 11 "2.Form: "
answer größer
wait_for_row 12 "3.Form: "
answer "am größten"
wait_for_text "RICHTIG !"
wait_for_row 14 "Trainierte Übung:    Steigern"
answer n

run_one 5
wait_for_row 6 " Wie heißt der Gegensatz zu :"
wait_for_row 8 "Tag"
answer Nacht
wait_for_text "RICHTIG !"
wait_for_row 14 "Trainierte Übung:    Gegensätze"
answer n

run_one 6
wait_for_row 6 " Wie könnte dieses Wort wohl richtig heißen ? "
wait_for_row 8 "Schbiel"
answer spiel
wait_for_row 8 " LEIDER     F A L S C H !"
wait_for_row 16 "Das richtige Ergebnis lautet:   Spiel"
wait_for_row 18 "Du hattest als Antwort:         spiel"
wait_for_row 21 "- Taste -"
send_keys Space
wait_for_row 10 "AUFGABEN: 1      RICHTIG: 0      FALSCH: 1"
wait_for_row 14 "Trainierte Übung:    Kniffel"
answer n

quit_via_menu
echo "ok: title screen, comparison, opposites and spelling runs"
