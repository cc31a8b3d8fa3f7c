#!/usr/bin/env bash
# Long hostile-host runs that CI leaves out: the hostile host tests at their
# torture sizes (32 instances on their own threads, 600 create/destroy
# cycles, millions of parameter sets and MIDI events, thousands of random
# states) in the release build and under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the real-time counts through both wrappers.
#
#   bash scripts/torture.sh                  # release and sanitizer builds
#   bash scripts/torture.sh --release-only   # skip the sanitizer build
#   bash scripts/torture.sh --open-faults    # also the cases of open faults
#                                            # (they fail, some crash, until mended)
set -euo pipefail
cd "$(dirname "$0")/.."

sanitized=1
for argument in "$@"; do
    case "$argument" in
        --release-only) sanitized=0 ;;
        --open-faults) export SOLAVIN2_RUN_OPEN_FAULTS=1 ;;
        *) echo "unknown option: $argument" >&2; exit 2 ;;
    esac
done

jobs=$(nproc)
export SOLAVIN2_TORTURE=1

run() {
    local build="$1"
    shift
    echo "== $build: $*"
    # The host programs move the data and home folders into a temporary folder.
    xvfb-run -a "$build/tests/hosts/plugin/$@"
}

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --parallel "$jobs" --target plugin_hostile_tests plugin_realtime_tests
run build/release plugin_hostile_tests
run build/release plugin_realtime_tests

if [ "$sanitized" -eq 1 ]; then
    cmake -S . -B build/asan-hosts -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLAVIN2_SANITIZE=address,undefined
    cmake --build build/asan-hosts --parallel "$jobs" --target plugin_hostile_tests
    run build/asan-hosts plugin_hostile_tests
fi
echo "torture: all passed"
