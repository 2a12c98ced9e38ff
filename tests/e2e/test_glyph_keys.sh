#!/usr/bin/env bash
# Glyphs typed on a UTF-8 terminal: the box and block characters and those
# whose code is below 32 (☺ ♪ ◙ ○ ...) are character keys like any other,
# echoed where they are typed and kept in the answer.
# Usage: test_glyph_keys.sh [PROGRAM [WORDLIST_DIR]]
set -u
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

lists="$gk_tmp/lists"
mkdir -p "$lists"
printf 'Wort,Wort\r\n' >"$lists/lautschr.txt"
glyphs='╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬█▄▌▐▀☺♥♪◘◙○←‼¶§▲⌂'

start_program "$lists" "$GK_BIN"
choose_exercise 6 1
wait_for_row 8 "Wort"
send_text "$glyphs"
wait_for_row 12 "$glyphs"
send_keys Enter
wait_for_text "LEIDER"
wait_for_row 21 "- Taste -"
want="    Du hattest als Antwort:         $glyphs"
got=$(screen_row 18)
[ "${got%"${got##*[! ]}"}" = "$want" ] || fail "the answer is not shown as typed: '$got'"
send_keys Enter
wait_for_row 21 "Drucken (J/N)"
send_text n
send_keys Enter
quit_via_menu
echo "ok: glyphs of every code typed into an answer"
