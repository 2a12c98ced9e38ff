#!/usr/bin/env bash
# systemd-analyze verify on the service unit, in a tree laid out as the
# package installs it, beside this machine's own units.
# Usage: test_unit_verify.sh SOURCE_DIR
# Exit status 77 (skipped) where systemd is not installed.
set -u
src=$1
if ! command -v systemd-analyze >/dev/null || [ ! -f /lib/systemd/system/sysinit.target ]; then
    echo "skipped: systemd-analyze verify needs systemd, which is not installed"
    exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/lib/systemd" "$root/usr/lib/grammatikus-klasse"
cp -r /lib/systemd/system "$root/lib/systemd/"
cp "$src/debian/grammatikus-klasse.service" "$root/lib/systemd/system/"
install -m 0755 "$src/debian/lib/dienst" "$root/usr/lib/grammatikus-klasse/dienst"
# A value it cannot parse is only a warning with status 0: any word fails.
out=$(systemd-analyze verify --man=no --root="$root" /lib/systemd/system/grammatikus-klasse.service 2>&1)
status=$?
if [ $status != 0 ] || [ -n "$out" ]; then
    echo "FAIL: systemd-analyze verify (status $status): $out"
    exit 1
fi
# The sandbox the service promises, and not the setting that breaks Node.
unit="$root/lib/systemd/system/grammatikus-klasse.service"
for line in "RestartPreventExitStatus=2 78" DynamicUser=yes NoNewPrivileges=yes ProtectSystem=strict ProtectHome=read-only PrivateTmp=yes \
        "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK"; do
    grep -qx "$line" "$unit" || { echo "FAIL: the unit lacks $line"; exit 1; }
done
! grep -q '^MemoryDenyWriteExecute' "$unit" || { echo "FAIL: MemoryDenyWriteExecute breaks Node's compiler"; exit 1; }
echo "ok: systemd-analyze verify"
