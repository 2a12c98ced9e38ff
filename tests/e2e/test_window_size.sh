#!/usr/bin/env bash
# A window smaller than 80 x 25 shows a notice instead of a torn screen; once
# it is large enough again the whole screen comes back as it was.
# Usage: test_window_size.sh [PROGRAM [WORDLIST_DIR]]
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

# notice_readable: every row of the notice is drawn, up to its last glyph,
# in a colour that shows on black: no black (30) or dark grey (90)
# foreground. What follows the text is blank and may be black.
notice_readable() {
    local rows row
    rows=$(tm capture-pane -p -e | grep -e "Bitte das" -e "Jetzt:" | sed -E 's/(\x1b\[[0-9;]*m| )*$//') ||
        fail "no notice to read the colours of"
    while IFS= read -r row; do
        if [[ $row =~ $'\e'\[([0-9]*\;)*(30|90)(\;[0-9]*)*m ]]; then
            fail "the notice is drawn black: $(printf '%q' "$row")"
        fi
    done <<<"$rows"
}

# The notice at the start, in terminals of 256, 8 and no colours.
for type in tmux-256color xterm vt100; do
    start_program "$GK_WORDLISTS" env TERM="$type" "$GK_BIN"
    tm resize-window -x 60 -y 20
    wait_for_text "Jetzt: 60 x 20."
    notice_readable
    tm resize-window -x 80 -y 25
    quit_via_menu
    echo "ok: the notice is readable with TERM=$type"
done

start_program "$GK_WORDLISTS" "$GK_BIN"
wait_for_row 20 " Deine Wahl  "
menu=$(screen_text)

for size in 60x25 80x20 30x10; do
    width=${size%x*} height=${size#*x}
    tm resize-window -x "$width" -y "$height"
    wait_for_text "Bitte das Fenster auf"
    wait_for_text "$width x $height"
    tm resize-window -x 80 -y 25
    wait_for_row 20 " Deine Wahl  "
    [ "$(screen_text)" = "$menu" ] || fail "after $width x $height the menu did not come back whole"
    echo "ok: $width x $height"
done

# Larger than needed: the screen stays at the top left, the rest is blank.
tm resize-window -x 100 -y 30
wait_for_row 20 " Deine Wahl  "
trim() { sed 's/ *$//'; }
[ "$(screen_text | head -25 | trim)" = "$(trim <<<"$menu")" ] || fail "the menu is not whole in a 100 x 30 window"
[ -z "$(screen_text | tail -5 | tr -d ' ')" ] || fail "rows below 25 are not blank"
echo "ok: 100 x 30"

send_text 7
send_keys Enter
wait_for_exit
[ "$GK_STATUS" = 0 ] || fail "exit status $GK_STATUS after Ende"
check_terminal_restored

# During a task: keys typed behind the notice are not typed, and a resize
# during the sweep of a wrong answer shows the notice and then the screen.
lists="$gk_tmp/lists"
mkdir -p "$lists"
printf 'der,Hund\r\n' >"$lists/artikel.txt"
start_program "$lists" "$GK_BIN"
choose_exercise 1 1
wait_for_row 12 "Hund"
send_text d
tm resize-window -x 60 -y 20
wait_for_text "Jetzt: 60 x 20."
notice_readable
send_text ie
tm resize-window -x 80 -y 25
wait_for_row 12 "Hund"
send_text r
send_keys Enter
# "dr" is what the pupil could see being typed: a wrong answer.
wait_for_row 8 " LEIDER     F A L S C H !"
tm resize-window -x 60 -y 20
wait_for_text "Jetzt: 60 x 20."
tm resize-window -x 80 -y 25
wait_for_row 8 " LEIDER     F A L S C H !"
wait_for_row 18 "Du hattest als Antwort:         dr Hund"
echo "ok: keys behind the notice are dropped, a resize during the sweep"
