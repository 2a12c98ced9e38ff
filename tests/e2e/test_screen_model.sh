#!/usr/bin/env bash
# What the terminal shows equals the screen model, cell for cell: every
# screen of a session through all six exercises and seeded random grids,
# each presented through the terminal back end after the one before (so that
# only the changed cells are written), on a 16-colour, an 8-colour and a
# monochrome terminal type.
# Usage: test_screen_model.sh PROBE [SEED]
set -u
source "$(dirname "$0")/lib.sh"
probe=$(realpath "${1:?usage: test_screen_model.sh PROBE [SEED]}")
seed=${2:-${GK_SCREEN_SEED:-1992}}
# lib.sh ends what is left of this binary on exit.
GK_BIN=$probe

# TERM, the looks the checker expects, and a seed of the type's own.
# screen writes every blank, xterm erases runs of them in their colour.
types=("tmux-256color colours16" "screen colours8" "xterm colours8" "vt220 mono")
grids=15
for entry in "${types[@]}"; do
    read -r term mode <<<"$entry"
    infocmp "$term" >/dev/null 2>&1 || fail "terminal type $term is not installed"
    for source in program random; do
        out="$gk_tmp/$term-$source"
        mkdir -p "$out"
        args=(program "$out")
        [ "$source" = program ] || args=(random "$((seed + ${#term}))" "$grids" "$out")
        start_program "$gk_tmp" env TERM="$term" "$probe" "${args[@]}"
        python3 "$(dirname "$0")/screen_check.py" "$gk_socket" "$out" "$mode" "$GK_RUN_DIR/status" "$GK_TIMEOUT" ||
            fail "$term: $source screens differ from their models (seed $seed)"
        wait_for_exit
        [ "$GK_STATUS" = 0 ] || fail "$term: the probe ended with status $GK_STATUS"
    done
done
echo "ok: the terminal shows the screen model on ${types[*]}"
