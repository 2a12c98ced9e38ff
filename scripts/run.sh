#!/usr/bin/env bash
# Installs what is missing, builds, and starts the trainer on the shipped word lists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
# Everything that cmake --install installs, so that it works right after.
scripts/build.sh grammatikus grammatikus-pruefen
cd wordlists
exec ../build/grammatikus
