#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a bounded time, starting from
# the small corpus in the repository (copied, so the repository stays clean).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${SOLAVIN2_FUZZ_SECONDS:-45}"
# One input that runs longer than this is a hang, and fails the run.
timeout="${SOLAVIN2_FUZZ_TIMEOUT:-10}"
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSOLAVIN2_FUZZ=ON -DSOLAVIN2_SANITIZE=address,undefined
cmake --build build/fuzz --parallel "$jobs" --target solavin2_fuzzers

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An input that fails is kept in the build folder, to be run again.
artifacts="$PWD/build/fuzz/artifacts"
mkdir -p "$artifacts"

passed=0
failed=0
for fuzzer in build/fuzz/tests/fuzz/*_fuzz; do
    name=$(basename "$fuzzer")
    mkdir -p "$work/$name"
    if [ -d "tests/fuzz/corpus/$name" ]; then
        cp -r "tests/fuzz/corpus/$name/." "$work/$name/"
    fi
    echo "== $name for ${seconds}s"
    # The targets' scratch files (databases, data folders) go to the run's
    # own folder, which is removed at the end.
    if TMPDIR="$work" "$fuzzer" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" "$work/$name" > "$work/$name.log" 2>&1; then
        passed=$((passed + 1))
        grep -E "stat::number_of_executed_units" "$work/$name.log" || true
    else
        failed=$((failed + 1))
        tail -60 "$work/$name.log"
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
