#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test. Tests that need
# a display run under a virtual X server. Nothing touches the real home folder:
# the data folders point into the build tree. The GUI tests then run once more
# from the sanitizer build, where JUCE's assertions are on: any assertion (or
# memory error) fails them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
root="$PWD"

phase "setup" bash scripts/setup.sh
phase "release build" bash scripts/build.sh

# Every folder includes only what the README's layout table lets it use, and
# the target graph has no cycle.
phase "layer check" python3 scripts/check-layers.py --build build/release

export SOLAVIN2_USER_DATA="$root/build/release/test-data/user"
export SOLAVIN2_COMMON_DATA="$root/build/release/test-data/common"
# The first editor of every test program asks the update service: here, a
# port on this machine that nothing listens on, so no test reaches outside.
export SOLAVIN2_UPDATE_URL="http://127.0.0.1:9/kq_rpc.php"
mkdir -p "$SOLAVIN2_USER_DATA" "$SOLAVIN2_COMMON_DATA"

# ctest_on_display <build folder> <ctest options...>
ctest_on_display() {
    (cd "$1" && shift && on_display ctest --output-on-failure "$@")
}

# The programs that put windows on the display run after the rest, one at a
# time (they share the pointer and the keyboard), and without busy
# neighbours, whose load would make a window miss a person's pace.
phase "release tests" ctest_on_display build/release --parallel "$jobs" -LE display
phase "release display tests" ctest_on_display build/release -L display

phase "sanitizer build: GUI tests" build_sanitized solavin2_checked_tests
phase "GUI tests, JUCE assertions" ctest_on_display build/asan --parallel "$jobs" -L checked
