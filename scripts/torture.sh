#!/usr/bin/env bash
# Long hostile runs that CI leaves out (CI runs a few rounds of each inside
# scripts/test.sh, and the hostile-host cases under the sanitizers in
# scripts/sanitize.sh). Builds first; nothing touches the real home folder.
#
#   bash scripts/torture.sh                  # everything
#   bash scripts/torture.sh --release-only   # no sanitizer build of the hosted cases
#   bash scripts/torture.sh --open-faults    # also the hostile-host cases of open
#                                            # faults (they fail, some crash, until mended)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

sanitized=1
for argument in "$@"; do
    case "$argument" in
        --release-only) sanitized=0 ;;
        --open-faults) export SOLAVIN2_RUN_OPEN_FAULTS=1 ;;
        *) echo "unknown option: $argument" >&2; exit 2 ;;
    esac
done

bash scripts/build.sh

export SOLAVIN2_USER_DATA="$PWD/build/release/test-data/user"
export SOLAVIN2_COMMON_DATA="$PWD/build/release/test-data/common"
mkdir -p "$SOLAVIN2_USER_DATA" "$SOLAVIN2_COMMON_DATA"

# The user's files shared by several programs: 40 first runs of eight programs
# on a fresh user folder, and longer runs of two programs editing one preset
# library and one preferences file at once.
(cd build/release && SOLAVIN2_FIRST_RUN_ROUNDS=40 SOLAVIN2_STRESS_MS=20000 SOLAVIN2_STRESS_ROUNDS=200 \
    tests/model/model_tests --gtest_filter='FirstRun.*:PresetLibraryInTwoProcesses.*:PreferencesInTwoProcesses.*')

# The plug-in in hostile hosts at torture sizes: 32 instances on their own
# threads, 600 create/destroy cycles, millions of parameter sets and MIDI
# events, thousands of random states; then what runs on the audio thread
# through both wrappers. The host programs move the data and home folders
# into a temporary folder of their own.
export SOLAVIN2_TORTURE=1
on_display build/release/tests/hosts/plugin/plugin_hostile_tests
on_display build/release/tests/hosts/plugin/plugin_realtime_tests

if [ "$sanitized" -eq 1 ]; then
    build_sanitized plugin_hostile_tests
    on_display build/asan/tests/hosts/plugin/plugin_hostile_tests
fi
echo "torture: all passed"
