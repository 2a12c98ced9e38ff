#!/usr/bin/env bash
# Installs what is missing, builds, and starts the trainer on the shipped word lists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
# A new build needs no test libraries; an existing one keeps its settings.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build > /dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
fi
cmake --build build -j"$(nproc)" --target grammatikus
cd wordlists
exec ../build/grammatikus
