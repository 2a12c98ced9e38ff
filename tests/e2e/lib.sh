# shellcheck shell=bash
# Helpers for end-to-end tests: the real program in a detached 80 x 25 tmux
# pane on a socket of its own, driven by keys and read back by captures.
# Source this file; every helper that checks something exits the test with a
# message and a screen dump when the check fails. The tmux server and the
# temporary folder are removed on every exit.

# Time-outs are generous on purpose: a busy CI machine may take seconds where
# a desk machine takes milliseconds. Polling returns as soon as the screen is there.
GK_TIMEOUT=${GK_TIMEOUT:-20}

gk_socket="gk-e2e-$$-$RANDOM"
# Every start gets a server on a socket of its own: a server that was just
# told to stop may still hold its socket, and a new one started there meets
# it ("server exited unexpectedly").
gk_sockets=("$gk_socket")
gk_tmp=$(mktemp -d)
gk_run=0
gk_programs=()

# In a sanitizer build a report must fail the test, also where the pane
# swallows it and where the program's own status is 1 (a list that cannot be
# read): reports end it with status 66, which no check expects, and the
# AddressSanitizer's and LeakSanitizer's go to files that the cleanup shows
# and fails on (UndefinedBehaviorSanitizer writes to standard error only).
gk_sanitizer_log="$gk_tmp/sanitizer"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=66:log_path=$gk_sanitizer_log"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=66:print_stacktrace=1"

gk_cleanup() {
    local status=$? report
    local socket
    for socket in "${gk_sockets[@]}"; do
        tmux -L "$socket" kill-server >/dev/null 2>&1
    done
    end_leftover_programs
    # kill-server leaves the socket file behind.
    for socket in "${gk_sockets[@]}"; do
        rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    done
    for report in "$gk_sanitizer_log".*; do
        [ -e "$report" ] || continue
        echo "FAIL: sanitizer report ($report):" >&2
        cat "$report" >&2
        status=1
    done
    rm -rf "$gk_tmp"
    [ "$status" = 0 ] || exit "$status"
}
trap gk_cleanup EXIT
trap 'exit 1' INT TERM HUP

tm() { tmux -L "$gk_socket" "$@"; }

screen_text() { tm capture-pane -p -N; }

# Row n (from 1) with its trailing blanks, so prompts that end in blanks match.
screen_row() { screen_text | sed -n "$1p"; }

dump_screen() {
    echo "--- screen ---"
    tm capture-pane -p -N 2>/dev/null | sed 's/$/|/'
    echo "--------------"
}

fail() {
    echo "FAIL: $*" >&2
    dump_screen >&2
    exit 1
}

# The program's binary and the folder it runs in: first and second argument,
# or GRAMMATIKUS_BIN and GRAMMATIKUS_WORDLISTS.
gk_program_from_args() {
    GK_BIN=${1:-${GRAMMATIKUS_BIN:-}}
    GK_WORDLISTS=${2:-${GRAMMATIKUS_WORDLISTS:-}}
    [ -x "$GK_BIN" ] || { echo "no program binary: '$GK_BIN'" >&2; exit 1; }
    [ -d "$GK_WORDLISTS" ] || { echo "no word-list folder: '$GK_WORDLISTS'" >&2; exit 1; }
    # The program runs in the word-list folder: relative paths would miss.
    GK_BIN=$(realpath "$GK_BIN")
    GK_WORDLISTS=$(realpath "$GK_WORDLISTS")
}

# start_program DIR COMMAND [ARG...]
# Starts the command in a fresh pane (a previous one is thrown away). A
# wrapper notes the terminal modes before and after, the program's pid and
# its exit status, and prints EXIT=<status> on the shell's screen afterwards.
# The wrapper then stays, so that the pane keeps the state the program left
# (a dead pane is redrawn by tmux with its cursor hidden).
start_program() {
    local dir=$1
    shift
    tm kill-server >/dev/null 2>&1
    gk_run=$((gk_run + 1))
    gk_socket="gk-e2e-$$-$RANDOM-$gk_run"
    gk_sockets+=("$gk_socket")
    GK_RUN_DIR="$gk_tmp/run$gk_run"
    mkdir -p "$GK_RUN_DIR"
    cat >"$GK_RUN_DIR/wrapper.sh" <<'EOF'
run=$1
shift
stty -g >"$run/stty.before"
# The inner shell becomes the program, so its pid is the program's.
sh -c 'echo $$ >"$0.tmp" && mv "$0.tmp" "$0" && exec "$@"' "$run/pid" "$@"
status=$?
stty -g >"$run/stty.after"
stty -a >"$run/stty.text"
printf 'EXIT=%s\n' "$status"
echo "$status" >"$run/status.tmp" && mv "$run/status.tmp" "$run/status"
exec sleep 86400
EOF
    tm -f /dev/null start-server \; \
        set -g status off \; \
        set -g default-size 80x25 \; \
        new-session -d -x 80 -y 25 -c "$dir" -- sh "$GK_RUN_DIR/wrapper.sh" "$GK_RUN_DIR" "$@" ||
        fail "tmux could not start"
    local deadline=$((SECONDS + GK_TIMEOUT))
    while [ ! -s "$GK_RUN_DIR/pid" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the program did not start"
        sleep 0.1
    done
    GK_PID=$(cat "$GK_RUN_DIR/pid")
    track_program "$GK_PID"
}

# A program that has ended will show nothing more: say so at once.
gk_check_running() {
    [ ! -s "$GK_RUN_DIR/status" ] || fail "the program ended with status $(cat "$GK_RUN_DIR/status") while $1"
}

# wait_for_text TEXT [TIMEOUT_S]: TEXT appears anywhere on the screen.
wait_for_text() {
    local text=$1 deadline=$((SECONDS + ${2:-$GK_TIMEOUT}))
    while :; do
        [[ $(screen_text) == *"$text"* ]] && return 0
        gk_check_running "waiting for '$text'"
        [ "$SECONDS" -lt "$deadline" ] || fail "text not shown within ${2:-$GK_TIMEOUT} s: '$text'"
        sleep 0.1
    done
}

# wait_for_row N TEXT [TIMEOUT_S]: TEXT appears on row N.
wait_for_row() {
    local row=$1 text=$2 deadline=$((SECONDS + ${3:-$GK_TIMEOUT}))
    while :; do
        [[ $(screen_row "$row") == *"$text"* ]] && return 0
        gk_check_running "waiting for '$text' on row $row"
        [ "$SECONDS" -lt "$deadline" ] || fail "row $row does not show '$text' within ${3:-$GK_TIMEOUT} s"
        sleep 0.1
    done
}

# send_text TEXT: types the text literally. send_keys KEY...: tmux key names
# (Enter, Escape, BSpace, C-c, Up ...).
send_text() { tm send-keys -l -- "$1"; }
send_keys() { tm send-keys -- "$@"; }

send_signal() { kill -s "$1" "$GK_PID" || fail "could not send SIG$1 to $GK_PID"; }

# wait_for_exit [TIMEOUT_S]: waits until the program has ended and the
# wrapper's EXIT line is on the screen, so tmux has taken in everything the
# program wrote; sets GK_STATUS to the exit status.
# shellcheck disable=SC2120 # the time-out is optional
wait_for_exit() {
    local deadline=$((SECONDS + ${1:-$GK_TIMEOUT}))
    while [ ! -s "$GK_RUN_DIR/status" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the program did not end within ${1:-$GK_TIMEOUT} s"
        sleep 0.1
    done
    GK_STATUS=$(cat "$GK_RUN_DIR/status")
    while [[ $(screen_text) != *"EXIT=$GK_STATUS"* ]]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the shell's screen did not come back after the program ended"
        sleep 0.1
    done
}

# After wait_for_exit: the terminal is as the program found it. The line
# discipline modes are unchanged and sane, the main screen is back (the
# wrapper's EXIT line is on it), the cursor is visible and the keypad is
# back in normal mode.
check_terminal_restored() {
    cmp -s "$GK_RUN_DIR/stty.before" "$GK_RUN_DIR/stty.after" ||
        fail "terminal modes changed: $(cat "$GK_RUN_DIR/stty.before") -> $(cat "$GK_RUN_DIR/stty.after")"
    local mode
    for mode in icanon echo isig icrnl opost; do
        tr ' ;' '\n' <"$GK_RUN_DIR/stty.text" | grep -qx -- "$mode" ||
            fail "terminal mode $mode is off after exit: $(cat "$GK_RUN_DIR/stty.text")"
    done
    [ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
    [ "$(tm display -p '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
    [ "$(tm display -p '#{keypad_cursor_flag}#{keypad_flag}')" = 00 ] || fail "keypad still in application mode"
}

# choose_exercise CHOICE TASKS [SECONDS]: answers the main menu and its two
# settings prompts (no SECONDS: an empty line).
choose_exercise() {
    wait_for_row 20 " Deine Wahl  " 60
    send_text "$1"
    send_keys Enter
    wait_for_text "Wieviel Aufgaben: "
    send_text "$2"
    send_keys Enter
    wait_for_text "Zeit pro Aufgabe: "
    [ -z "${3:-}" ] || send_text "$3"
    send_keys Enter
}

# process_gone PID: the process has ended. A zombie counts as ended: in a
# container nobody may reap an orphan.
process_gone() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}

# wait_for_process_gone PID WHAT [TIMEOUT_S]
wait_for_process_gone() {
    local deadline=$((SECONDS + ${3:-$GK_TIMEOUT}))
    until process_gone "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$2: process $1 still there after ${3:-$GK_TIMEOUT} s"
        sleep 0.1
    done
}

# track_program PID: a program process that may outlive its terminal (a
# fault, or a session of its own); it is ended when the test exits.
track_program() { gk_programs+=("$1"); }

# Ends by pid what is still running of the program; a pid that has since
# gone to another binary is left alone.
end_leftover_programs() {
    local pid
    for pid in "${gk_programs[@]}"; do
        process_gone "$pid" && continue
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "${GK_BIN:-}" ] || continue
        kill -KILL "$pid" 2>/dev/null
    done
}

# fifo_word_lists DIR: the shipped lists in DIR, but artikel.txt a FIFO.
fifo_word_lists() {
    mkdir -p "$1"
    cp "$GK_WORDLISTS"/*.txt "$1"/
    rm -f "$1/artikel.txt"
    mkfifo "$1/artikel.txt"
}

# quit_via_menu: "Ende" (7) at the main menu; the program must end with
# status 0 and leave the terminal as it found it.
quit_via_menu() {
    wait_for_row 20 " Deine Wahl  "
    send_text 7
    send_keys Enter
    wait_for_exit
    [ "$GK_STATUS" = 0 ] || fail "exit status $GK_STATUS after Ende"
    check_terminal_restored
}
