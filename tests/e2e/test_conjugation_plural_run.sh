#!/usr/bin/env bash
# A conjugation task and a singular/plural task from the main menu, each
# with its own menu, on one-entry lists so that the draw is certain.
# Usage: test_conjugation_plural_run.sh [PROGRAM [WORDLIST_DIR]]
set -u
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

lists="$gk_tmp/lists"
mkdir -p "$lists"
# UTF-8 here, CP437 with CRLF line ends on disk, as the shipped lists.
as_word_list() { iconv -f UTF-8 -t CP437 | sed 's/$/\r/' >"$lists/$1"; }
as_word_list konjug.txt <<'LIST'
fahre, fährst, fährt, fahren, fahrt, fahren
fuhr, fuhrst, fuhr, fuhren, fuhrt, fuhren
bin gefahren, bist gefahren, ist gefahren, sind gefahren, seid gefahren, sind gefahren
werde fahren, wirst fahren, wird fahren, werden fahren, werdet fahren, werden fahren
fahren
LIST
as_word_list plural.txt <<'LIST'
Haus, Häuser
LIST

answer() {
    send_text "$1"
    send_keys Enter
}

start_program "$lists" "$GK_BIN"

# A number outside the tense menu shows it again.
choose_exercise 2 1
wait_for_row 6 " Bitte Zeit auswählen! "
wait_for_row 12 " Vollendete Gegenwart (Perfekt)   (4)"
answer 9
wait_for_row 6 " Bitte Zeit auswählen! "
[[ $(screen_row 20) != *9* ]] || fail "the menu was not drawn afresh"
answer 1
wait_for_row 5 "K O N J U G A T I O N   V O N   V E R B E N"
wait_for_row 7 "Beuge das Verb:   fahren"
wait_for_row 7 " Zeit: Gegenwart"
rows=(10 11 12 14 15 16)
prompts=("Ich " "Du " "Er (Sie,Es) " "Wir " "Ihr " "Sie ")
forms=(fahre fährst fährt fahren xyz fahren)
for i in 0 1 2 3 4 5; do
    wait_for_row "${rows[i]}" "${prompts[i]}"
    answer "${forms[i]}"
done
wait_for_row 20 "- Weiter?    Bitte Taste drücken -"
wait_for_row 11 "Du           fährst"
wait_for_row 11 "√"
wait_for_row 15 "Ihr          xyz"
wait_for_row 15 "f       Richtig: Ihr fahrt"
# Counted only after the key: the drill still shows no task.
wait_for_row 2 "Aufgaben : 0 "
send_keys Space
# One wrong form of six still counts as right.
wait_for_text "RICHTIG !"
wait_for_row 10 "AUFGABEN: 1      RICHTIG: 1      FALSCH: 0"
wait_for_row 14 "Trainierte Übung:     Gegenwart (Präsens)"
answer n

choose_exercise 3 1
wait_for_row 6 " Bitte Übungsform auswählen! "
answer 2
wait_for_row 6 " Bilde die Einzahl (Singular) von:"
wait_for_row 2 "Aufgaben : 1 "
wait_for_row 8 "Häuser"
answer Haus
wait_for_text "RICHTIG !"
wait_for_row 14 "Trainierte Übung:    Mehrzahl - Einzahl"
answer n
quit_via_menu
echo "ok: conjugation and plural runs"
