#!/usr/bin/env bash
# The service unit's sandbox: systemd-analyze security rates it at most
# 2.0 (OK), and a pupil gets a working trainer from a classroom server run
# under the unit's settings, as far as they hold without systemd as PID 1
# (unit_sandbox.py: its system call filter, no new privileges, no
# capabilities, a user of its own in a user namespace, a private /dev and
# the umask). A call the filter lacks kills the server or the trainer.
# Usage: test_unit_sandbox.sh SOURCE_DIR [SERVER_JS PROGRAM WORDLISTS NODE_MODULES]
# Exit status 77 (skipped) where systemd-analyze or python3-seccomp is missing.
set -u
src=$(realpath "$1")
server_js=${2:-$src/web/server.js}
program=${3:-$src/build/grammatikus}
lists=${4:-$src/wordlists}
modules=${5:-$src/web/node_modules}
unit="$src/debian/grammatikus-klasse.service"
if ! command -v systemd-analyze >/dev/null; then
    echo "skipped: systemd-analyze is not installed"
    exit 77
fi
if ! /usr/bin/python3 -c 'import seccomp' 2>/dev/null; then
    echo "skipped: python3-seccomp is not installed (scripts/install-deps.sh test)"
    exit 77
fi
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# --- The rating -----------------------------------------------------------
rating=$(systemd-analyze security --offline=true --threshold=20 "$unit" 2>&1)
status=$?
exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$rating")
if [ $status != 0 ] || [ -z "$exposure" ]; then
    fail "systemd-analyze security rates the unit ${exposure:-?} (at most 2.0 wanted):"
    grep '✗' <<<"$rating" >&2
else
    echo "ok: exposure $exposure"
fi

# --- Single calls under the unit's filter ---------------------------------
# Each call with harmless arguments, and whether it may run (0) or kills the
# caller (159, SIGSYS). A trainer confines itself with seccomp and Landlock;
# no process of the service may trace another or reach into its memory.
probe='import ctypes, seccomp, sys
ctypes.CDLL(None).syscall(seccomp.resolve_syscall(seccomp.Arch.NATIVE, sys.argv[1]), *map(int, sys.argv[2:]))'
while read -r wanted call args; do
    # A shell of its own reports the killed probe, to nowhere.
    # shellcheck disable=SC2086 # the arguments are words
    status=$(sh -c '"$@" 2>/dev/null; echo $?' probe /usr/bin/python3 "$src/tests/packaging/unit_sandbox.py" "$unit" \
        /usr/bin/python3 -c "$probe" "$call" $args 2>/dev/null)
    [ "$status" = "$wanted" ] || fail "$call $args under the unit's filter: status $status, not $wanted"
done <<'CALLS'
0 getpid
0 seccomp 2 0 0
0 landlock_create_ruleset 0 0 1
159 ptrace 16 1 0 0
159 process_vm_readv 1 0 0 0 0 0
159 process_vm_writev 1 0 0 0 0 0
159 process_madvise 0 0 0 0 0
159 pidfd_getfd 0 0 0
159 kcmp 1 1 0 0 0
159 perf_event_open 0 0 0 0 0
CALLS

# --- A trainer under the unit's settings ---------------------------------
[ -x "$program" ] || { echo "FAIL: no trainer at $program (build it first)"; exit 1; }
tmp=$(mktemp -d)
chmod 0755 "$tmp"
server=
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
# The service's user reads the trainer and the lists, as from /usr.
cp "$program" "$tmp/grammatikus"
cp -r "$lists" "$tmp/lists"
chmod -R a+rX "$tmp/lists"
KLASSE_CODE=ABC234 /usr/bin/python3 "$src/tests/packaging/unit_sandbox.py" "$unit" \
    node "$server_js" --port 0 --programm "$tmp/grammatikus" --ordner "$tmp/lists" >"$tmp/server.log" 2>&1 &
server=$!
url=
for _ in $(seq 600); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$tmp/server.log" | head -n 1)
    [ -n "$url" ] || ! kill -0 "$server" 2>/dev/null && break
    sleep 0.1
done
ended() {
    kill -0 "$server" 2>/dev/null && return 1
    wait "$server"
    echo "the server ended with status $? (159: killed by the filter, a call it lacks)"
}
if [ -z "$url" ]; then
    fail "the server did not start under the unit's settings: $(ended)"
    cat "$tmp/server.log" >&2
else
    # The runner really put the server under the filter.
    grep -qx $'Seccomp:\t2' "/proc/$server/status" || fail "the server runs without the unit's system call filter"
    KLASSE_CODE=ABC234 node "$src/tests/packaging/pupil.js" "$url" "$modules" ||
        fail "no working trainer under the unit's settings; the server's log:$(echo; cat "$tmp/server.log")"
    ! ended >"$tmp/ended" || fail "$(cat "$tmp/ended"): $(cat "$tmp/server.log")"
fi
[ $failed = 0 ] && echo "ok: a pupil's trainer works under the unit's sandbox"
exit $failed
