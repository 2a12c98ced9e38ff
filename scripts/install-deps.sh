#!/usr/bin/env bash
# Installs the Debian packages that are missing. "build" is enough to build
# and run the program; "test" adds what the tests use.
set -euo pipefail

packages=(g++ make cmake libncurses-dev libcups2-dev libasound2-dev)
if [ "${1:-build}" = test ]; then
  packages+=(libgtest-dev tmux clang libclang-rt-dev man-db)
  # A print server of the tests' own; its pass-through filter comes with
  # the core drivers.
  packages+=(cups-daemon cups-client cups-core-drivers)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installiere: ${missing[*]}"
run_as_root=()
[ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -q
"${run_as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
