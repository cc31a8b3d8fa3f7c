#!/usr/bin/env bash
# The engine's tests and the plug-in bundles as hosts load them (the
# hostile-host cases) under AddressSanitizer + UndefinedBehaviorSanitizer,
# from the sanitizer build that scripts/test.sh and scripts/fuzz.sh share;
# then the engine alone under ThreadSanitizer, for its concurrency tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

phase "sanitizer build: engine, hosts" build_sanitized solavin2_engine_tests solavin2_hosted_tests
asan_tests() { (cd build/asan && on_display ctest --output-on-failure --parallel "$jobs" -L "engine|hosted" -LE checked); }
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
