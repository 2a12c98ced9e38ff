#!/usr/bin/env bash
# A word list that never comes holds the program only until it is told to
# stop: each termination signal, and the terminal going away, end it while
# it waits for the list, both in the open (nobody writes the FIFO) and in
# the read (a writer holds the FIFO open and says nothing).
# Usage: test_word_list_wait.sh [PROGRAM [WORDLIST_DIR]]
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

lists="$gk_tmp/lists"
fifo_word_lists "$lists"
opened="$gk_tmp/writer.opened"
writer_pid=

stop_writer() {
    [ -n "$writer_pid" ] || return 0
    kill "$writer_pid" 2>/dev/null
    wait "$writer_pid" 2>/dev/null
    writer_pid=
}
trap 'stop_writer; gk_cleanup' EXIT

# Opens the FIFO for writing (which waits for the program's open), says so,
# and then holds it open without a word.
start_silent_writer() {
    rm -f "$opened"
    sh -c 'exec 3>"$1" && : >"$2" && exec sleep 86400' sh "$lists/artikel.txt" "$opened" &
    writer_pid=$!
}

# Starts the program, chooses the article exercise and waits until it waits
# for its list in the given way.
wait_for_list() {
    local waiting_in=$1
    [ "$waiting_in" = open ] || start_silent_writer
    start_program "$lists" "$GK_BIN"
    choose_exercise 1 1
    wait_for_row 4 "           Bitte etwas Geduld. Ihr Computer füllt den Speicher!"
    if [ "$waiting_in" = read ]; then
        local deadline=$((SECONDS + GK_TIMEOUT))
        until [ -e "$opened" ]; do
            [ "$SECONDS" -lt "$deadline" ] || fail "the program never opened its word list"
            sleep 0.1
        done
    fi
}

for waiting_in in open read; do
    for signal in TERM HUP INT QUIT; do
        wait_for_list "$waiting_in"
        send_signal "$signal"
        wait_for_exit
        expected=$((128 + $(kill -l "$signal")))
        [ "$GK_STATUS" = "$expected" ] ||
            fail "SIG$signal in the $waiting_in: exit status $GK_STATUS, expected $expected"
        check_terminal_restored
        stop_writer
        echo "ok: SIG$signal while the list waits in the $waiting_in"
    done

    wait_for_list "$waiting_in"
    tm kill-server
    wait_for_process_gone "$GK_PID" "terminal closed while the list waits in the $waiting_in"
    stop_writer
    echo "ok: terminal closed while the list waits in the $waiting_in"
done
