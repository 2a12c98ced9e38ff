#!/usr/bin/env bash
# How much CPU the program uses while it waits at the main menu. Prints the
# clock ticks (1/100 s) of user and system time spent over the idle period.
# Usage: bench/idle_cpu.sh [SECONDS [PROGRAM [WORDLIST_DIR]]]
set -u
here=$(dirname "$0")
source "$here/../tests/e2e/lib.sh"
seconds=${1:-10}
gk_program_from_args "${2:-$here/../build/grammatikus}" "${3:-$here/../wordlists}"

start_program "$GK_WORDLISTS" "$GK_BIN"
wait_for_row 20 " Deine Wahl  " 60
ticks() { awk '{ print $14 + $15 }' "/proc/$GK_PID/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
echo "idle at the menu for $seconds s: $((after - before)) ticks of CPU (1 tick = 10 ms)"
send_text 7
send_keys Enter
wait_for_exit
