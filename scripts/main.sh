#!/usr/bin/env bash
# Sets the machine up, builds everything, installs the plug-ins for this user
# (~/.vst3 and ~/.lv2) and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
bash scripts/install-plugins.sh

if [ -x build/release/bench/solavin2_bench ]; then
    build/release/bench/solavin2_bench
fi
