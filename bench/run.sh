#!/usr/bin/env bash
# Builds the program and runs the terminal benchmark on it. Needs Debian's
# python3-pyte, which is installed when missing.
# Usage: bench/run.sh [--idle SECONDS] [--keys N] [--runs N] [--starts N]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
if ! dpkg-query -W -f='${Status}' python3-pyte 2>/dev/null | grep -q "install ok installed"; then
  run_as_root=()
  [ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
  "${run_as_root[@]}" apt-get install -y -q --no-install-recommends python3-pyte
fi
scripts/build.sh grammatikus tone_timing
/usr/bin/python3 bench/terminal_bench.py build/grammatikus "$@"
