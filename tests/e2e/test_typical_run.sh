#!/usr/bin/env bash
# The typical run: two article tasks of 10 seconds each, the first answered
# right at once (after a typo taken back with Backspace), the second after
# 12 seconds, which gives the time-exceeded screen; results with 50 %, N,
# and a new run from the menu starts from cleared counters.
# Usage: test_typical_run.sh [PROGRAM [WORDLIST_DIR]]
set -u
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

lists="$gk_tmp/lists"
mkdir -p "$lists"
printf 'die,T\x81r\r\n' >"$lists/artikel.txt"

answer() {
    send_text "$1"
    send_keys Enter
}

# let_time_pass SECONDS: the task waits for its answer; nothing on the
# screen may change meanwhile (no verdict comes before the answer).
let_time_pass() {
    # SECONDS counts whole seconds and could cut the wait by almost one.
    local until=$(($(date +%s%N) + $1 * 1000000000)) before
    before=$(screen_text)
    while [ "$(date +%s%N)" -lt "$until" ]; do
        gk_check_running "a task waited for its answer"
        [ "$(screen_text)" = "$before" ] || fail "the screen changed while the task waited for its answer"
        sleep 0.2
    done
}

# Code 255, which the results screen has in its margin.
nb=$'\xc2\xa0'

# expect_rows ROW TEXT ...: whole rows, trailing blanks cut.
expect_rows() {
    local shown
    while [ $# -gt 1 ]; do
        shown=$(screen_row "$1" | sed 's/ *$//')
        [ "$shown" = "$2" ] || fail "row $1 is '$shown', expected '$2'"
        shift 2
    done
}

start_program "$lists" "$GK_BIN"
choose_exercise 1 2 10
wait_for_row 8 "der - die - das"
wait_for_row 12 "Tür"
send_text dx
wait_for_row 12 "dx"
send_keys BSpace
send_text ie
wait_for_row 12 "die"
[[ $(screen_row 12) != *dx* ]] || fail "Backspace left the typo on the screen"
send_keys Enter
wait_for_text "RICHTIG !"

wait_for_row 2 "Aufgaben : 1 "
wait_for_row 12 "Tür"
let_time_pass 12
answer die
wait_for_row 12 "ZEITÜBERSCHREITUNG !"
wait_for_row 23 "- Taste -"
# The alarm (about 2 s) counts into the time used.
used=$(screen_row 18 | sed -n 's/.*Du hast  00:00:\([0-9][0-9]\)  Sekunden gebraucht.*/\1/p')
{ [ -n "$used" ] && [ "$((10#$used))" -ge 14 ]; } || fail "time used on row 18 is '$used', expected at least 14 s"
expect_rows 10 "                        ╔══════════════════════════════╗" \
    11 "                        ║░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░║" \
    12 "                        ║░░░░░ZEITÜBERSCHREITUNG !░░░░░║" \
    14 "                        ╚══════════════════════════════╝" \
    20 "                     Erlaubt waren  10  Sekunden"
tm capture-pane -p -e | sed -n 12p | grep -q $'\e\\[[0-9;]*5[;m]' || fail "the time-exceeded banner does not blink"
send_keys Space

wait_for_row 4 "Ü B U N G S E N D E !"
wait_for_row 21 "Drucken (J/N)"
expect_rows 10 "$nb$nb│░░░░░░AUFGABEN: 2      RICHTIG: 1      FALSCH: 0      Z-Fehler: 1 ░░░░░░│" \
    12 "$nb$nb│░░░░░░░░░░░░░░ 50 % aller Aufgaben hast du richtig gelöst !░░░░░░░░░░░░░│" \
    14 "$nb$nb│░░░░░░░░░░░Trainierte Übung:    Artikel bestimmen░░░░░░░░░░░░░░░░░░░░░░░│"
answer n

choose_exercise 1 1
wait_for_row 12 "Tür"
[[ $(screen_row 2) == *"Aufgaben : 0 "*"Richtig : 0 "*"Falsch : 0 "*"Z-Fehler: 0 "*"% -Richtig : 0 "* ]] ||
    fail "counters not cleared"
answer die
wait_for_row 10 "AUFGABEN: 1      RICHTIG: 1      FALSCH: 0      Z-Fehler: 0"
answer n
quit_via_menu
echo "ok: the typical run, time exceeded, 50 %, cleared counters"
