#!/usr/bin/env bash
# Builds the given targets (default: the trainer) in build/. A new build
# needs no test libraries; an existing one keeps its settings.
# Usage: scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build > /dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
fi
cmake --build build -j"$(nproc)" --target "${@:-grammatikus}"
