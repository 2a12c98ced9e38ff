#!/usr/bin/env bash
# One article task, J and a name: the report reaches the queue of a print
# server of the test's own, and the main menu follows with cleared counters.
# The same under the classroom server with --drucken server, where the
# trainer prints from inside its confinement.
# Exit status 77 (skipped) where no cupsd can be started here.
# Usage: test_printing.sh [PROGRAM [WORDLIST_DIR]]
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"
private_cupsd="$(dirname "$0")/../support/cupsd/private_cupsd.sh"

# A folder of its own: the server's filters must be able to reach into it.
cups_dir=$(mktemp -d)
cupsd_pid=
stop_cupsd() {
    if [ -n "$cupsd_pid" ]; then
        kill "$cupsd_pid" 2>/dev/null
        wait "$cupsd_pid" 2>/dev/null
    fi
    rm -rf "$cups_dir"
    gk_cleanup
}
trap stop_cupsd EXIT

bash "$private_cupsd" config "$cups_dir"
status=$?
if [ "$status" = 77 ]; then
    echo "SKIPPED: no private cupsd can be started here"
    exit 77
fi
[ "$status" = 0 ] || fail "the print server's configuration failed ($status)"
cupsd -f -c "$cups_dir/cupsd.conf" -s "$cups_dir/cups-files.conf" &
cupsd_pid=$!
bash "$private_cupsd" queue "$cups_dir" || fail "the print server did not come up"

# The program finds the queue as any print client would.
export CUPS_SERVER="$cups_dir/cups.sock" PRINTER=q HOME="$cups_dir" CUPS_SERVERROOT="$cups_dir/root"
unset LPDEST

lists="$gk_tmp/lists"
mkdir -p "$lists"
printf 'der,Hund\r\n' >"$lists/artikel.txt"

choose_articles() {
    choose_exercise 1 1
    wait_for_row 8 "der - die - das"
}

printed="$cups_dir/printed"
# print_report [VARIABLE=VALUE...]: the trainer started with these prints one
# report and is back at the main menu.
print_report() {
    rm -f "$printed"
    date_before=$(date +%d.%m.%Y)
    start_program "$lists" env "$@" "$GK_BIN"
    choose_articles
    send_text der
    send_keys Enter
    wait_for_text "RICHTIG !"
    wait_for_row 21 "Drucken (J/N)"
    send_text J
    send_keys Enter
    wait_for_row 22 "Gib bitte Deinen Namen ein:"
    send_text "Jörg Müller"
    send_keys Enter
    wait_for_row 20 " Deine Wahl  "
    date_after=$(date +%d.%m.%Y)

    deadline=$((SECONDS + GK_TIMEOUT))
    while [ ! -s "$printed" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "nothing printed within $GK_TIMEOUT s"
        sleep 0.1
    done
    [ "$(wc -l <"$printed")" = 22 ] || fail "the report has $(wc -l <"$printed") lines, not 22: $(cat -A "$printed")"
    [ "$(grep -c $'\r$' "$printed")" = 22 ] || fail "not every line ends in CR LF: $(cat -A "$printed")"
    first=$(head -n 1 "$printed" | tr -d '\r')
    [[ $first == "    Jörg Müller"*"Übung  vom: $date_before" || $first == *"Übung  vom: $date_after" ]] ||
        fail "line 1 is '$first'"
    grep -q "AUFGABEN: 1 .*RICHTIG: 1 .*FALSCH: 0 .*Z-Fehler: 0 ░" "$printed" || fail "no counts: $(cat "$printed")"
    grep -q "100 .*% aller Aufgaben hast du richtig gelöst" "$printed" || fail "no percentage: $(cat "$printed")"
    grep -q "┌────" "$printed" || fail "no box: $(cat "$printed")"
    grep -q "Trainierte Übung:   Artikel bestimmen" "$printed" || fail "no title: $(cat "$printed")"
}

print_report GRAMMATIKUS_KLASSE=server
quit_via_menu
echo "ok: the report printed through the print server under the classroom setting"

print_report
# The counters start from zero again.
choose_articles
[[ $(screen_row 2) == *"Aufgaben : 0 "*"Richtig : 0 "*"% -Richtig : 0 "* ]] || fail "counters not cleared"
send_text der
send_keys Enter
wait_for_row 21 "Drucken (J/N)"
send_text n
send_keys Enter
quit_via_menu
echo "ok: the report printed through the print server, counters cleared"
