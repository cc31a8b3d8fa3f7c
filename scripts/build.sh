#!/usr/bin/env bash
# Configures and builds everything into build/release (the benchmarks are
# built by scripts/bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

configure build/release -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build/release --parallel "$jobs"
