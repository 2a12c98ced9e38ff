#!/usr/bin/env bash
# Installs what is missing, builds the trainer, and serves it to the pupils'
# browsers: scripts/klasse.sh [--adresse A] [--port P] [--ordner DIR] [--hoechstens N]
#   [--je-adresse N] [--name NAME]... [--drucken seite|server] [--ohne-code]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh klasse
scripts/build.sh
# A small young generation: the heap of a server that saw a thousand pupils
# come and go shrinks back to what it was.
exec node --max-semi-space-size=1 web/server.js "$@"
