#!/usr/bin/env bash
# Installs what is missing, builds the trainer, and serves it to the pupils'
# browsers: scripts/klasse.sh [--adresse A] [--port P] [--ordner DIR] [--hoechstens N]
#   [--je-adresse N] [--name NAME]... [--drucken seite|server] [--ohne-code] [--daten DIR]
#   [--klasse NAME] [--aufbewahren TAGE] [--klassen-je-lehrkraft N]
# With "lehrer" first it manages the teachers' access in the data folder:
#   scripts/klasse.sh lehrer neu NAME|liste|weg NAME --daten DIR [--adresse A] [--port P]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh klasse
if [ "${1:-}" = lehrer ]; then
  # The teachers' access needs no trainer: nothing to build.
  exec node web/teacher-command.js "$@"
fi
# The checker judges the sets on the teacher's page.
scripts/build.sh grammatikus grammatikus-pruefen
exec node web/server.js "$@"
