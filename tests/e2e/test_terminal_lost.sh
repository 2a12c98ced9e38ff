#!/usr/bin/env bash
# A program in a session of its own gets no SIGHUP when its terminal is
# closed; all it sees is the end of its input. It must end then, with the
# status a hang-up gives (129), and not spin on the dead terminal: at the
# menu, and while it waits for a word list that never comes.
# Usage: test_terminal_lost.sh [PROGRAM [WORDLIST_DIR]]
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

lists="$gk_tmp/lists"
fifo_word_lists "$lists"

# Runs inside the new session, so that it outlives the terminal too: notes
# the program's pid and its exit status in the folder given first.
cat >"$gk_tmp/session.sh" <<'EOF'
out=$1
shift
sh -c 'echo $$ >"$0.tmp" && mv "$0.tmp" "$0" && exec "$@"' "$out/pid" "$@"
echo $? >"$out/status.tmp" && mv "$out/status.tmp" "$out/status"
EOF

ticks_per_second=$(getconf CLK_TCK)

# CPU time (user + system, in ticks) the process has used so far.
cpu_ticks() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    read -ra fields <<<"${stat##*) }"
    echo $((fields[11] + fields[12]))
}

case_number=0
run_case() {
    local name=$1 dir=$2
    shift 2
    case_number=$((case_number + 1))
    local out="$gk_tmp/session$case_number"
    mkdir -p "$out"
    start_program "$dir" setsid -w sh "$gk_tmp/session.sh" "$out" "$GK_BIN"
    "$@"
    [ -s "$out/pid" ] || fail "$name: the program's pid was not noted"
    local pid
    pid=$(cat "$out/pid")
    track_program "$pid"

    local before used now
    before=$(cpu_ticks "$pid") || fail "$name: the program ended before its terminal"
    used=0
    tm kill-server
    # Polled rather than waited for, to see the CPU time it takes meanwhile.
    local deadline=$((SECONDS + GK_TIMEOUT))
    until process_gone "$pid"; do
        now=$(cpu_ticks "$pid") && used=$((now - before))
        [ "$SECONDS" -lt "$deadline" ] ||
            fail "$name: still running ${GK_TIMEOUT} s after its terminal was closed, $used ticks of CPU since"
        sleep 0.1
    done
    # A program blocked in a wait takes next to nothing; a spinning one takes
    # a tick per tick. One second of CPU is far beyond the first.
    [ "$used" -lt "$ticks_per_second" ] ||
        fail "$name: took $used ticks of CPU after its terminal was closed"
    while [ ! -s "$out/status" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$name: no exit status noted"
        sleep 0.1
    done
    local status
    status=$(cat "$out/status")
    [ "$status" = 129 ] || fail "$name: exit status $status, expected 129"
    echo "ok: $name ($used ticks of CPU after the terminal was closed)"
}

at_menu() { wait_for_row 20 " Deine Wahl  " 60; }
waiting_for_list() {
    choose_exercise 1 1
    wait_for_row 4 "           Bitte etwas Geduld. Ihr Computer füllt den Speicher!"
}

run_case "terminal closed at the menu" "$GK_WORDLISTS" at_menu
run_case "terminal closed while the list waits" "$lists" waiting_for_list
