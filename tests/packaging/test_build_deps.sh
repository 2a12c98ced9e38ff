#!/usr/bin/env bash
# scripts/install-deps.sh paket installs every build dependency of
# debian/control, and build-essential, which dpkg-buildpackage demands
# without it being listed: otherwise scripts/paket.sh stops on a fresh
# system at dpkg-checkbuilddeps.
# Usage: test_build_deps.sh SOURCE_DIR
set -u
src=$1
listed=$("$src/scripts/install-deps.sh" paket --list) || { echo "FAIL: install-deps.sh paket --list"; exit 1; }
python3 - "$src/debian/control" "$listed" <<'PY'
import re, sys
control, listed = open(sys.argv[1], encoding="utf-8").read(), set(sys.argv[2].split())
source = control.split("\n\n")[0]
field = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", source, re.M).group(1)
# debhelper-compat is a virtual package of debhelper.
provided_by = {"debhelper-compat": "debhelper"}
groups = [[re.sub(r"[\s(\[<].*", "", alt.strip()) for alt in group.split("|")]
          for group in field.split(",") if group.strip()]
groups.append(["build-essential"])
missing = [" | ".join(g) for g in groups if not any(provided_by.get(a, a) in listed for a in g)]
for group in missing:
    print(f"FAIL: scripts/install-deps.sh paket does not install {group}")
sys.exit(1 if missing else 0)
PY
status=$?
[ $status = 0 ] && echo "ok: every build dependency is in the paket list"
exit $status
