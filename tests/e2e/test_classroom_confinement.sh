#!/usr/bin/env bash
# Under the classroom server (GRAMMATIKUS_KLASSE set) the trainer confines
# itself before it shows anything: a seccomp filter, no new privileges, and
# not dumpable, so no other process of its user may trace it or read its
# memory. Without the setting it is a plain program. Not being dumpable shows
# in who owns the files of its /proc entry, which only says something when
# the trainer runs as a user other than root: started as root, the test runs
# it as nobody.
# Usage: test_classroom_confinement.sh [PROGRAM [WORDLIST_DIR]]
set -u
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
gk_program_from_args "$@"

lists="$gk_tmp/lists"
mkdir -p "$lists"
cp "$GK_WORDLISTS"/*.txt "$lists"/
as_user=()
if [ "$(id -u)" = 0 ]; then
    nobody=$(id -u nobody) || { echo "SKIPPED: no user nobody to run the trainer as"; exit 77; }
    chmod 755 "$gk_tmp" "$lists"
    chmod 644 "$lists"/*
    as_user=(setpriv --reuid="$nobody" --regid="$(id -g nobody)" --clear-groups)
fi
trainer_uid=${nobody:-$(id -u)}

# setting | Seccomp | NoNewPrivs | owner of /proc/PID/mem (root when not dumpable)
cases=(
    "seite|2|1|0"
    "server|2|1|0"
    "|0|0|$trainer_uid"
)
for case in "${cases[@]}"; do
    IFS='|' read -r setting seccomp no_new_privs owner <<<"$case"
    # As under the server, without a HOME (root's is closed to nobody).
    environment=(-u HOME)
    [ -z "$setting" ] || environment+=(GRAMMATIKUS_KLASSE="$setting")
    start_program "$lists" env "${environment[@]}" "${as_user[@]}" "$GK_BIN"
    wait_for_row 20 " Deine Wahl  " 60
    status=$(cat "/proc/$GK_PID/status") || fail "no status for $GK_PID"
    shown=$(grep -E '^(Seccomp|NoNewPrivs):' <<<"$status" | tr -d '\t' | tr '\n' ' ')
    [ "$shown" = "NoNewPrivs:$no_new_privs Seccomp:$seccomp " ] ||
        fail "setting '$setting': $shown instead of NoNewPrivs:$no_new_privs Seccomp:$seccomp"
    [ "$(stat -c %u "/proc/$GK_PID/mem")" = "$owner" ] ||
        fail "setting '$setting': /proc/$GK_PID/mem belongs to $(stat -c %u "/proc/$GK_PID/mem"), not $owner"
    quit_via_menu
    echo "ok: setting '$setting': $shown, /proc/PID/mem owned by $owner"
done
