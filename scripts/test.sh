#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test. Tests that need
# a display run under a virtual X server. Nothing touches the real home folder:
# the data folders point into the build tree. The GUI tests then run once more
# from a Debug build, where any JUCE assertion fails them.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

bash scripts/setup.sh
bash scripts/build.sh

# Every folder includes only what the README's layout table lets it use, and
# the target graph has no cycle.
python3 scripts/check-layers.py --build build/release

export SOLAVIN2_USER_DATA="$root/build/release/test-data/user"
export SOLAVIN2_COMMON_DATA="$root/build/release/test-data/common"
# The first editor of every test program asks the update service: here, a
# port on this machine that nothing listens on, so no test reaches outside.
export SOLAVIN2_UPDATE_URL="http://127.0.0.1:9/kq_rpc.php"
mkdir -p "$SOLAVIN2_USER_DATA" "$SOLAVIN2_COMMON_DATA"

# The programs that put windows on the display run after the rest, one at a
# time (they share the pointer and the keyboard), and without busy
# neighbours, whose load would make a window miss a person's pace.
(cd build/release && xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
    "ctest --output-on-failure --parallel $(nproc) -LE display && ctest --output-on-failure -L display")

cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLAVIN2_BENCHMARKS=OFF > /dev/null
cmake --build build/debug --parallel "$(nproc)" --target ui_tests ui_pointer_tests aax_editor_tests
(cd build/debug && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --parallel "$(nproc)" -L gui)
