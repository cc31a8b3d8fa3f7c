#!/usr/bin/env bash
# Builds the libFuzzer targets in the sanitizer build (clang, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for a bounded time, starting
# from the small corpus in the repository (copied, so the repository stays
# clean). Each target is one process on one core, so as many run at once as
# there are cores: every target still gets its full time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

seconds="${SOLAVIN2_FUZZ_SECONDS:-45}"
# One input that runs longer than this is a hang, and fails the run.
timeout="${SOLAVIN2_FUZZ_TIMEOUT:-10}"

phase "sanitizer build: fuzz targets" build_sanitized solavin2_fuzzers

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An input that fails is kept in the build folder, to be run again.
artifacts="$PWD/build/asan/artifacts"
mkdir -p "$artifacts"

# fuzz <program>: runs it, leaving its log and its exit status in $work.
fuzz() {
    local name
    name=$(basename "$1")
    mkdir -p "$work/$name"
    if [ -d "tests/fuzz/corpus/$name" ]; then
        cp -r "tests/fuzz/corpus/$name/." "$work/$name/"
    fi
    # The targets' scratch files (databases, data folders) go to the run's
    # own folder, which is removed at the end.
    local status=0
    TMPDIR="$work" "$1" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" "$work/$name" > "$work/$name.log" 2>&1 || status=$?
    echo "$status" > "$work/$name.status"
}

run_all() {
    for fuzzer in build/asan/tests/fuzz/*_fuzz; do
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
            wait -n
        done
        echo "== $(basename "$fuzzer") for ${seconds}s"
        fuzz "$fuzzer" &
    done
    wait
}
phase "fuzz targets, ${seconds} s each" run_all

passed=0
failed=0
for fuzzer in build/asan/tests/fuzz/*_fuzz; do
    name=$(basename "$fuzzer")
    if [ "$(cat "$work/$name.status")" -eq 0 ]; then
        passed=$((passed + 1))
        echo "$name: $(grep -E "stat::number_of_executed_units" "$work/$name.log" || true)"
    else
        failed=$((failed + 1))
        echo "$name failed:"
        tail -60 "$work/$name.log"
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
