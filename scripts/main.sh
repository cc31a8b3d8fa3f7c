#!/usr/bin/env bash
# Sets the machine up, builds everything, installs the plug-ins for this user
# (~/.vst3 and ~/.lv2) and starts the standalone program when there is a
# display to show it on.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
bash scripts/install-plugins.sh

program=build/release/standalone/solavin2
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: the plug-ins are installed; start the program later with $program"
    exit 0
fi
exec "$program"
