#!/usr/bin/env bash
# Long hostile runs that CI leaves out (it runs a few rounds of each inside
# scripts/test.sh). Builds first; nothing touches the real home folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh

export SOLAVIN2_USER_DATA="$PWD/build/release/test-data/user"
export SOLAVIN2_COMMON_DATA="$PWD/build/release/test-data/common"
mkdir -p "$SOLAVIN2_USER_DATA" "$SOLAVIN2_COMMON_DATA"

cd build/release

# The user's files shared by several programs: 40 first runs of eight programs
# on a fresh user folder, and longer runs of two programs editing one preset
# library and one preferences file at once.
SOLAVIN2_FIRST_RUN_ROUNDS=40 SOLAVIN2_STRESS_MS=20000 SOLAVIN2_STRESS_ROUNDS=200 \
    tests/model/model_tests --gtest_filter='FirstRun.*:PresetLibraryInTwoProcesses.*:PreferencesInTwoProcesses.*'
