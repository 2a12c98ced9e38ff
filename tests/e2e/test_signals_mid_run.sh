#!/usr/bin/env bash
# Each termination signal ends the program with the terminal restored and
# status 128 + signal wherever it waits: in a line input, during the tones
# of the wrong-answer sweep, and while the printer waits for a print server
# that takes the connection and never answers.
# Usage: test_signals_mid_run.sh PROGRAM WORDLIST_DIR PLACE
# PLACE: line-input, tones or printing.
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"
place=${3:?which place: line-input, tones or printing}

lists="$gk_tmp/lists"
mkdir -p "$lists"
printf 'der,Hund\r\n' >"$lists/artikel.txt"

server_pid=
stop_server() {
    [ -n "$server_pid" ] || return 0
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=
}
trap 'stop_server; gk_cleanup' EXIT

# A print server that listens and never answers: the connection is taken
# by the kernel's backlog, and every request waits for the printer's time-out.
if [ "$place" = printing ]; then
    command -v python3 >/dev/null || { echo "SKIPPED: no python3"; exit 77; }
    socket="$gk_tmp/mute.sock"
    python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(16)
time.sleep(86400)' "$socket" &
    server_pid=$!
    deadline=$((SECONDS + GK_TIMEOUT))
    until [ -S "$socket" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the mute print server did not come up"
        sleep 0.1
    done
    export CUPS_SERVER="$socket" PRINTER=q HOME="$gk_tmp"
    unset LPDEST
fi

reach_place() {
    case "$place" in
    line-input)
        wait_for_row 20 " Deine Wahl  " 60
        send_text 1
        send_keys Enter
        wait_for_text "Wieviel Aufgaben: "
        send_text 12
        ;;
    tones)
        # The sweep of 217 tones takes about 3.6 s; the banner shows as it starts.
        choose_exercise 1 1
        wait_for_row 8 "der - die - das"
        send_text die
        send_keys Enter
        wait_for_row 8 " LEIDER     F A L S C H !"
        [[ $(screen_row 21) != *"- Taste -"* ]] || fail "the sweep was over before the signal"
        ;;
    printing)
        choose_exercise 1 1
        wait_for_row 8 "der - die - das"
        send_text der
        send_keys Enter
        wait_for_row 21 "Drucken (J/N)"
        send_text J
        send_keys Enter
        wait_for_row 22 "Gib bitte Deinen Namen ein:"
        send_text Jan
        send_keys Enter
        wait_for_text "Der Ausdruck ist unterwegs zum Drucker ..."
        ;;
    *) fail "no such place: $place" ;;
    esac
}

for signal in TERM HUP INT QUIT; do
    start_program "$lists" "$GK_BIN"
    reach_place
    send_signal "$signal"
    wait_for_exit
    expected=$((128 + $(kill -l "$signal")))
    [ "$GK_STATUS" = "$expected" ] || fail "SIG$signal in $place: exit status $GK_STATUS, expected $expected"
    check_terminal_restored
    echo "ok: SIG$signal in $place"
done
