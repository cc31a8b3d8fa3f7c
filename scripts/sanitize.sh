#!/usr/bin/env bash
# The engine's tests and the plug-in bundles as hosts load them (the
# hostile-host cases) under AddressSanitizer + UndefinedBehaviorSanitizer,
# from the sanitizer build that scripts/test.sh and scripts/fuzz.sh share;
# then the engine alone under ThreadSanitizer, for its concurrency tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

phase "sanitizer build: engine, hosts" build_sanitized solavin2_engine_tests solavin2_hosted_tests
# LeakSanitizer's own tracer now and then dies at a program's exit ("Tracer
# caught signal 11", then "LeakSanitizer has encountered a fatal error"): its
# stop-the-world failed, not the program. A test that failed only so is run
# once more; any other failure stands.
asan_tests() {
    local log=build/asan/asan-tests.log
    if (cd build/asan && xvfb-run -a ctest --output-on-failure --parallel "$jobs" -L "engine|hosted" -LE checked \
            --output-log asan-tests.log); then
        return 0
    fi
    local failed tracer
    failed=$(sed -n '/^The following tests FAILED:/,$p' "$log" | grep -c ' - ' || true)
    tracer=$(grep -c 'LeakSanitizer has encountered a fatal error' "$log" || true)
    if [ "$failed" -gt 0 ] && [ "$failed" -le "$tracer" ] && [ "$(grep -c 'ERROR: AddressSanitizer\|runtime error:\|ERROR: LeakSanitizer: detected' "$log")" -eq 0 ]; then
        echo "== LeakSanitizer's tracer failed in $failed test(s): running them once more"
        (cd build/asan && xvfb-run -a ctest --output-on-failure --rerun-failed)
    else
        return 1
    fi
}
phase "engine and hosted tests, ASan+UBSan" asan_tests

# GCC's -g1 is its line tables, as in the other sanitizer build.
tsan_build() {
    local flags="-O1 -g1 -DNDEBUG"
    configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        -DSOLAVIN2_ENGINE_ONLY=ON -DSOLAVIN2_SANITIZE=thread > /dev/null
    cmake --build build/tsan --parallel "$jobs"
}
phase "ThreadSanitizer build" tsan_build
# The concurrency tests are what ThreadSanitizer is for.
tsan_tests() { (cd build/tsan && ctest --output-on-failure --parallel "$jobs" -R "Concurrency|Thread"); }
phase "concurrency tests, TSan" tsan_tests
