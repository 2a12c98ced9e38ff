#!/usr/bin/env bash
# Installs what is missing, builds, and starts the trainer on the shipped word lists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build -j"$(nproc)" --target grammatikus
cd wordlists
exec ../build/grammatikus
