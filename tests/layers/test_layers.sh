#!/usr/bin/env bash
# The layer check passes on the sources and names every fault of a tree
# that breaks the layers.
# Usage: test_layers.sh SCRIPT SRC FIXTURE
set -uo pipefail
script=$1 src=$2 fixture=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

python3 "$script" "$src" || fail "the sources break the layers"

out=$(python3 "$script" "$fixture" 2>&1) && fail "an upward include passed"
for fault in "src/text/upward.h:4: text/ may not include console/console.h" \
             "src/screen/host.h:4: <curses.h> belongs to backends/" \
             "src/app/menu.cpp:2: app/ may not include backends/ncurses_terminal.h"; do
    [[ $out == *"$fault"* ]] || fail "not reported: $fault; the check said: $out"
done
[[ $out != *"exercises/exercise_table.h"* ]] || fail "a downward include was reported: $out"
echo "layers: ok"
