#!/usr/bin/env bash
# Terminal types: one without colours still gets the whole menu; one the
# program cannot drive (unknown, or without cursor addressing) gets a German
# message instead of a torn screen, and exit status 1.
# Usage: test_terminal_types.sh [PROGRAM [WORDLIST_DIR]]
set -u
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

start_program "$GK_WORDLISTS" env TERM=vt100 "$GK_BIN"
wait_for_row 20 " Deine Wahl  " 60
wait_for_row 6 " WÄHLE AUS! "
send_text 7
send_keys Enter
wait_for_exit
[ "$GK_STATUS" = 0 ] || fail "vt100: exit status $GK_STATUS"
check_terminal_restored
echo "ok: vt100, no colours"

for type in dumb gibt-es-nicht; do
    start_program "$GK_WORDLISTS" env TERM="$type" "$GK_BIN"
    wait_for_exit
    [ "$GK_STATUS" = 1 ] || fail "$type: exit status $GK_STATUS, expected 1"
    wait_for_text "Dieses Terminal (TERM=$type) kann nicht benutzt werden."
    echo "ok: $type refused"
done
