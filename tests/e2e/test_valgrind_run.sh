#!/usr/bin/env bash
# The program under valgrind from the title screen through one article task
# answered wrong (verdict with its tones and key wait), the results and the
# menu's end: no memory error and no leak of its own (libraries may keep what
# they still reach until the end by design, so only lost blocks count).
# Usage: test_valgrind_run.sh [PROGRAM [WORDLIST_DIR]]
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"
# Everything runs some twenty times slower under valgrind.
GK_TIMEOUT=120

log="$gk_tmp/valgrind.log"
start_program "$GK_WORDLISTS" valgrind --error-exitcode=66 --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --log-file="$log" "$GK_BIN"
choose_exercise 1 1
wait_for_row 8 "der - die - das"
send_text xyz
send_keys Enter
wait_for_row 8 " LEIDER     F A L S C H !"
wait_for_row 21 "- Taste -"
send_keys Space
wait_for_row 10 "AUFGABEN: 1      RICHTIG: 0      FALSCH: 1"
send_text n
send_keys Enter
wait_for_row 20 " Deine Wahl  "
send_text 7
send_keys Enter
wait_for_exit
[ "$GK_STATUS" = 0 ] || { cat "$log" >&2; fail "exit status $GK_STATUS under valgrind"; }
grep -q "ERROR SUMMARY: 0 errors" "$log" || { cat "$log" >&2; fail "valgrind found errors"; }
check_terminal_restored
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|in use at exit" "$log" | sed 's/^==[0-9]*== */valgrind: /'
echo "ok: a whole run under valgrind without memory errors or leaks"
