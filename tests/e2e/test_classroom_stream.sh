#!/usr/bin/env bash
# Under the classroom server (GRAMMATIKUS_KLASSE=seite) the trainer's tones,
# each judged answer, the results and the report go into the terminal
# stream, and no sound device is opened; without the setting none of that
# is written and the tones go to the sound device as always. The sound
# device is ALSA's default, recording to a file through a configuration in
# a HOME of the test's own.
# Usage: test_classroom_stream.sh [PROGRAM [WORDLIST_DIR]]
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

home="$gk_tmp/home"
mkdir -p "$home"
played="$gk_tmp/played.wav"
cat >"$home/.asoundrc" <<CONF
pcm.!default { type plug; slave.pcm "cap" }
pcm.cap { type file; slave.pcm "null"; file "$played"; format "wav" }
CONF
lists="$gk_tmp/lists"
mkdir -p "$lists"
cp "$GK_WORDLISTS"/*.txt "$lists"/
printf 'die,T\x81r\r\n' >"$lists/artikel.txt"

# One right article task, the report asked for with a name that holds
# markup and a character that would end an escape sequence, then Ende.
run_once() {
    local capture=$1
    shift
    start_program "$lists" env HOME="$home" "$@" "$GK_BIN"
    tm pipe-pane -o "cat >>'$capture'"
    choose_exercise 1 1
    wait_for_row 12 "Tür"
    send_text die
    send_keys Enter
    wait_for_row 21 "Drucken (J/N)"
    send_text j
    send_keys Enter
    wait_for_row 22 "Gib bitte Deinen Namen ein:"
    send_text '<b>Jörg</b>'
    send_keys C-g Enter
}

count() { grep -ao $'\e\\]7437;'"$1;" "$2" | wc -l; }

capture="$gk_tmp/with.bin"
run_once "$capture" GRAMMATIKUS_KLASSE=seite
# The report went to the page: that counts as printed, and the menu is back.
quit_via_menu
# Each tone's payload on a line of its own; a pause that follows tones sent
# ahead travels as a tone of 0 Hz.
tones=$(grep -ao $'\e\\]7437;tone;[A-Za-z0-9+/=]*' "$capture" | sed 's/.*;//' |
    while read -r payload; do printf '%s\n' "$payload" | base64 -d; echo; done)
sounding=$(grep -c '"hz":[1-9]' <<<"$tones")
[ "$sounding" = 23 ] || fail "not the 23 tones of a right answer in the stream: $sounding"
grep -qx '{"hz":0,"ms":400}' <<<"$tones" || fail "the pause after the right answer's tones is not in the stream: $tones"
[ "$(count outcome "$capture")" = 1 ] || fail "no outcome in the stream"
[ "$(count results "$capture")" = 1 ] || fail "no results in the stream"
[ "$(count report "$capture")" = 1 ] || fail "no report in the stream"
# The task's word, and the page's verdict on the task and on the run.
[ "$(count lookup "$capture")" = 1 ] || fail "not one lookup word in the stream"
[ "$(count verdict "$capture")" = 2 ] || fail "not the two verdicts for the page in the stream"
# Where the pupil went from the menu (captured once it was shown), each
# place once.
places=$(grep -ao $'\e\\]7437;where;[A-Za-z0-9+/=]*' "$capture" | sed 's/.*;//' |
    while read -r payload; do printf '%s\n' "$payload" | base64 -d | sed 's/^{"at":"\([a-z]*\)".*/\1/'; echo; done | tr '\n' ' ')
[ "$places" = "settings task verdict results print menu " ] || fail "not where the pupil went: $places"
report=$(grep -ao $'\e\\]7437;report;[A-Za-z0-9+/=]*' "$capture" | sed 's/.*;//' | base64 -d | tr -d '\r')
[[ $report == *"<b>Jörg</b>"* ]] || fail "the report does not carry the name as typed: $report"
[ ! -s "$played" ] || fail "the trainer opened the sound device under the classroom server"
echo "ok: tones, outcome, results, verdicts, lookup word, places and report in the stream, no sound device"

capture="$gk_tmp/without.bin"
start_program "$lists" env HOME="$home" "$GK_BIN"
tm pipe-pane -o "cat >>'$capture'"
choose_exercise 1 1
wait_for_row 12 "Tür"
send_text die
send_keys Enter
wait_for_row 21 "Drucken (J/N)"
send_text n
send_keys Enter
quit_via_menu
[ "$(count '[a-z]*' "$capture")" = 0 ] || fail "classroom sequences written without the classroom server"
if ldd "$GK_BIN" | grep -q libasound; then
    [ -s "$played" ] || fail "without the classroom server the tones did not reach the sound device"
fi
echo "ok: nothing of it without the setting"
