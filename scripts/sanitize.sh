#!/usr/bin/env bash
# Builds the engine alone under AddressSanitizer + UndefinedBehaviorSanitizer
# and under ThreadSanitizer, and runs its tests in both; then the plug-in
# bundles and the programs that host them (the hostile-host cases) under
# AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSOLAVIN2_ENGINE_ONLY=ON -DSOLAVIN2_SANITIZE=address,undefined
cmake --build build/asan --parallel "$jobs"
(cd build/asan && ctest --output-on-failure --parallel "$jobs")

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSOLAVIN2_ENGINE_ONLY=ON -DSOLAVIN2_SANITIZE=thread
cmake --build build/tsan --parallel "$jobs"
# The concurrency tests are what ThreadSanitizer is for.
(cd build/tsan && ctest --output-on-failure --parallel "$jobs" -R "Concurrency|Thread")

# The bundles as hosts load them, with the hostile-host cases.
cmake -S . -B build/asan-hosts -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLAVIN2_SANITIZE=address,undefined
cmake --build build/asan-hosts --parallel "$jobs" \
    --target plugin_hostile_tests plugin_host_tests plugin_foreign_juce_host_tests
(cd build/asan-hosts && xvfb-run -a ctest --output-on-failure --parallel "$jobs" -L hosted)
