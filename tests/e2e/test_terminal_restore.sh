#!/usr/bin/env bash
# The terminal comes back intact on every way out: the normal end via the
# menu and each termination signal while the program waits at the menu.
# Usage: test_terminal_restore.sh [PROGRAM [WORDLIST_DIR]]
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

# Ctrl+C and Ctrl+\ in raw mode are keys the menu ignores; were they signals,
# the normal end would report 130 or 131 instead of 0.
run_case() {
    local name=$1 expected=$2
    shift 2
    start_program "$GK_WORDLISTS" "$GK_BIN"
    wait_for_row 20 " Deine Wahl  " 60
    "$@"
    wait_for_exit
    [ "$GK_STATUS" = "$expected" ] || fail "$name: exit status $GK_STATUS, expected $expected"
    check_terminal_restored
    echo "ok: $name"
}

end_via_menu() {
    send_keys C-c "C-\\"
    send_text 7
    send_keys Enter
}

run_case "Ende in the menu" 0 end_via_menu
for signal in TERM HUP QUIT INT; do
    run_case "SIG$signal" $((128 + $(kill -l "$signal"))) send_signal "$signal"
done
