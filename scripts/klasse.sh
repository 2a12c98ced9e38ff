#!/usr/bin/env bash
# Installs what is missing, builds the trainer, and serves it to the pupils'
# browsers: scripts/klasse.sh [--adresse A] [--port P] [--ordner DIR] [--hoechstens N]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh klasse
# As in run.sh: a new build needs no test libraries; an existing one keeps its settings.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build > /dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
fi
cmake --build build -j"$(nproc)" --target grammatikus
exec node web/server.js "$@"
