#!/usr/bin/env bash
# Installs what is missing, builds, and starts the trainer on the shipped word lists.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
scripts/build.sh
cd wordlists
exec ../build/grammatikus
