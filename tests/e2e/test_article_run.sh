#!/usr/bin/env bash
# One article task answered right, the results, N, and a second run that
# starts from cleared counters.
# Usage: test_article_run.sh [PROGRAM [WORDLIST_DIR]]
set -u
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

# The noun in the task box, without frame, blanks and code-255 cells.
shown_noun() { screen_row 12 | sed 's/║//g; s/\xc2\xa0//g; s/ //g'; }

article_of() {
    iconv -f CP437 -t UTF-8 "$GK_WORDLISTS/artikel.txt" | tr -d '\r' |
        awk -F, -v noun="$1" '$2 == noun { print $1; exit }'
}

choose_articles() {
    choose_exercise 1 1
    wait_for_row 8 "der - die - das"
}

start_program "$GK_WORDLISTS" "$GK_BIN"
choose_articles
wait_for_row 2 "Aufgaben : 0 "
noun=$(shown_noun)
article=$(article_of "$noun")
[ -n "$article" ] || fail "no article for the shown noun '$noun'"
send_text "$article"
send_keys Enter
wait_for_text "RICHTIG !"
wait_for_row 4 "Ü B U N G S E N D E !"
wait_for_row 10 "AUFGABEN: 1      RICHTIG: 1      FALSCH: 0      Z-Fehler: 0"
wait_for_row 12 " 100 % aller Aufgaben hast du richtig gelöst !"
wait_for_row 14 "Trainierte Übung:    Artikel bestimmen"
wait_for_row 21 "Drucken (J/N)"
send_text n
send_keys Enter

# The second run starts from zero and is answered wrong on purpose.
choose_articles
[[ $(screen_row 2) == *"Aufgaben : 0 "*"Richtig : 0 "*"% -Richtig : 0 "* ]] || fail "counters not cleared"
send_text xyz
send_keys Enter
wait_for_row 8 " LEIDER     F A L S C H !"
wait_for_row 21 "- Taste -"
send_keys Space
wait_for_row 10 "AUFGABEN: 1      RICHTIG: 0      FALSCH: 1"
send_text n
send_keys Enter
quit_via_menu
echo "ok: article run, results, cleared counters"
