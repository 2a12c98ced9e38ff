#!/usr/bin/env bash
# Installs what is missing, builds the trainer, and serves it to the pupils'
# browsers: scripts/klasse.sh [--adresse A] [--port P] [--ordner DIR] [--hoechstens N]
#   [--je-adresse N] [--name NAME]... [--drucken seite|server] [--ohne-code]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh klasse
scripts/build.sh
exec node web/server.js "$@"
