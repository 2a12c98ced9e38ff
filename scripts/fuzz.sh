#!/usr/bin/env bash
# Fuzzes every target for a while, side by side, several workers each, from
# a copy of its corpus; what they find lands in fuzz-findings/TARGET/. Ends
# with one line per target: executions and findings. A finding, once fixed,
# belongs in tests/fuzz/corpus/TARGET/, where the test command replays it.
# Usage: scripts/fuzz.sh [MINUTES [WORKERS]]   (default 10 minutes; workers
# per target: the cores shared out among the targets)
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
usage() { echo "Aufruf: scripts/fuzz.sh [MINUTEN [ARBEITER]]" >&2; exit 2; }
[[ $minutes =~ ^[1-9][0-9]*$ ]] || usage
[[ ${2:-1} =~ ^[1-9][0-9]*$ ]] || usage
scripts/install-deps.sh test
command -v clang++ > /dev/null || { echo "Zum Fuzzen fehlt clang." >&2; exit 1; }

targets=$(ls tests/fuzz/corpus)
# The cores shared out among the targets, at least one worker each.
count=$(wc -w <<<"$targets")
workers=${2:-$(($(nproc) / count))}
[ "$workers" -ge 1 ] || workers=1

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON > /dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j"$(nproc)" --target $targets

out=fuzz-findings
mkdir -p "$out"
pids=()
for target in $targets; do
  work="$out/$target"
  mkdir -p "$work/corpus" "$work/found"
  cp tests/fuzz/corpus/"$target"/* "$work/corpus"/
  # Fork mode: crashed workers are restarted, so one finding does not end
  # the search for the next.
  build-fuzz/"$target" -fork="$workers" -ignore_crashes=1 -max_total_time=$((minutes * 60)) \
    -max_len=1024 -artifact_prefix="$work/found/" "$work/corpus" > "$work/log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

for target in $targets; do
  work="$out/$target"
  # Fork mode reports its executions as "#N" at the start of each status line.
  executions=$(grep -o '^#[0-9]*' "$work/log" | tail -n 1 | tr -d '#')
  findings=$(find "$work/found" -type f | wc -l)
  echo "$target: ${executions:-0} Ausführungen in $minutes min mit $workers Arbeitern, $findings Funde (in $work/found)"
done
