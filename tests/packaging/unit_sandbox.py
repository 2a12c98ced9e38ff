#!/usr/bin/python3
"""Runs a command under the sandbox a systemd unit file asks for, as far as
this process can set it up without systemd: the system call filter (the same
groups, expanded by systemd-analyze, and the same action: the process is
killed), no new privileges, the capability bounding set, the umask, a user of
its own like DynamicUser=, a private /dev and a user namespace of one user.
The rest (the other Protect*= and Restrict*= settings among them) needs
systemd itself and is named as left out.

Usage: unit_sandbox.py UNIT COMMAND [ARGUMENT...]

Prints each setting of the unit it applies and each it leaves to systemd on
standard error, then executes COMMAND. Without root it applies only the
filter and the umask.
"""

import ctypes
import os
import re
import stat
import subprocess
import sys
import tempfile

import seccomp

# A user systemd would hand out for DynamicUser= (its range starts here).
DYNAMIC_UID = 61184

# What systemd's private /dev holds besides /dev/pts, /dev/shm and links.
PRIVATE_DEVICES = ["null", "zero", "full", "random", "urandom", "tty"]

CLONE_NEWNS, CLONE_NEWUSER = 0x00020000, 0x10000000
PR_SET_DUMPABLE, PR_CAPBSET_DROP = 4, 24

libc = ctypes.CDLL(None, use_errno=True)


def note(text):
    print(f"sandbox: {text}", file=sys.stderr)


def check(result, what):
    if result != 0:
        code = ctypes.get_errno()
        raise OSError(code, f"{what}: {os.strerror(code)}")


def read_unit(path):
    """Every Key=value of the [Service] section, in order, as (key, value)."""
    settings, section = [], None
    with open(path, encoding="utf-8") as unit:
        for line in unit:
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            if line.startswith("["):
                section = line
            elif section == "[Service]" and "=" in line:
                key, value = line.split("=", 1)
                settings.append((key, value))
    return settings


def expand(names, seen=None):
    """Calls and @groups to the set of calls, as systemd-analyze lists them."""
    seen = set() if seen is None else seen
    calls = set()
    for name in names:
        if not name.startswith("@"):
            calls.add(name)
            continue
        if name in seen:
            continue
        seen.add(name)
        listing = subprocess.run(["systemd-analyze", "syscall-filter", name], check=True,
                                 capture_output=True, text=True).stdout
        members = [line.strip() for line in listing.splitlines()[1:]
                   if line.strip() and not line.strip().startswith("#")]
        calls |= expand(members, seen)
    return calls


def allowed_calls(filters):
    """An allow list followed by denials, as systemd reads the lines in order."""
    allowed = None
    for value in filters:
        deny = value.startswith("~")
        names = value.lstrip("~").split()
        if allowed is None:
            if deny:
                sys.exit("unit_sandbox.py: only an allow list is supported")
            allowed = expand(names)
        elif deny:
            allowed -= expand(names)
        else:
            allowed |= expand(names)
    return allowed


def private_dev():
    """A /dev of this mount namespace alone: the nodes systemd puts there,
    a /dev/ptmx of its own and the host's /dev/pts."""
    check(libc.unshare(CLONE_NEWNS), "unshare(CLONE_NEWNS)")
    subprocess.run(["mount", "--make-rslave", "/"], check=True)
    nodes = {name: os.stat(f"/dev/{name}").st_rdev for name in PRIVATE_DEVICES + ["ptmx"]}
    pts = tempfile.mkdtemp()
    subprocess.run(["mount", "--bind", "/dev/pts", pts], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755,nosuid,noexec", "tmpfs", "/dev"], check=True)
    for name, device in nodes.items():
        os.mknod(f"/dev/{name}", 0o666 | stat.S_IFCHR, device)
        os.chmod(f"/dev/{name}", 0o666)
    os.mkdir("/dev/pts", 0o755)
    subprocess.run(["mount", "--move", pts, "/dev/pts"], check=True)
    os.rmdir(pts)


def drop_bounding_set():
    with open("/proc/sys/kernel/cap_last_cap", encoding="ascii") as last:
        for capability in range(int(last.read()) + 1):
            check(libc.prctl(PR_CAPBSET_DROP, capability, 0, 0, 0), "PR_CAPBSET_DROP")


def user_namespace(uid, gid):
    """Only this user and group are mapped, every other one shows as nobody."""
    # Changing the user made the process undumpable and its /proc files root's.
    check(libc.prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), "PR_SET_DUMPABLE")
    check(libc.unshare(CLONE_NEWUSER), "unshare(CLONE_NEWUSER)")
    with open("/proc/self/setgroups", "w") as setgroups:
        setgroups.write("deny")
    with open("/proc/self/uid_map", "w") as uid_map:
        uid_map.write(f"{uid} {uid} 1\n")
    with open("/proc/self/gid_map", "w") as gid_map:
        gid_map.write(f"{gid} {gid} 1\n")


def system_call_filter(settings):
    calls = allowed_calls([value for key, value in settings if key == "SystemCallFilter"])
    sandbox = seccomp.SyscallFilter(defaction=seccomp.KILL_PROCESS)
    for call in sorted(calls):
        # The groups name the calls of every architecture; another one's are no rule here.
        try:
            sandbox.add_rule(seccomp.ALLOW, call)
        except (RuntimeError, ValueError, OSError):
            pass
    note(f"SystemCallFilter= ({len(calls)} calls), SystemCallArchitectures=native, NoNewPrivileges=yes")
    return sandbox


def main():
    unit, command = sys.argv[1], sys.argv[2:]
    settings = read_unit(unit)
    values = dict(settings)
    root = os.geteuid() == 0
    sandbox = system_call_filter(settings)

    if "UMask" in values:
        os.umask(int(values["UMask"], 8))
        note(f"UMask={values['UMask']}")
    if root and values.get("PrivateDevices") == "yes":
        private_dev()
        note("PrivateDevices=yes")
    no_capabilities = root and values.get("CapabilityBoundingSet") == ""
    if no_capabilities:
        drop_bounding_set()
        note("CapabilityBoundingSet=")
    if root and values.get("DynamicUser") == "yes":
        os.setgroups([])
        os.setgid(DYNAMIC_UID)
        os.setuid(DYNAMIC_UID)
        note(f"DynamicUser=yes (uid {DYNAMIC_UID})")
        if values.get("PrivateUsers") == "yes":
            user_namespace(DYNAMIC_UID, DYNAMIC_UID)
            # A new namespace starts with every capability in its bounding set.
            if no_capabilities:
                drop_bounding_set()
            note("PrivateUsers=yes")
    applied = {"UMask", "SystemCallFilter", "SystemCallArchitectures", "NoNewPrivileges"}
    if root:
        applied |= {"PrivateDevices", "CapabilityBoundingSet", "DynamicUser", "PrivateUsers"}
    left = sorted({key for key, _ in settings if re.match(r"(Protect|Private|Restrict|Lock|Capab|Dynamic)", key)}
                  - applied)
    if left:
        note(f"left to systemd: {' '.join(left)}")
    # Loaded last, as systemd does right before it executes the service.
    sandbox.load()
    os.execvp(command[0], command)


if __name__ == "__main__":
    main()
