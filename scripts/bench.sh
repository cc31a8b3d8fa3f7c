#!/usr/bin/env bash
# Builds the benchmarks into build/release (the everyday build leaves them
# out: no test needs them) and runs one, solavin2_bench unless another is
# named, with the options that follow:
#   bash scripts/bench.sh
#   bash scripts/bench.sh solavin2_plugin_bench --benchmark_repetitions=5
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

configure build/release -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release --parallel "$jobs" --target solavin2_benchmarks
program="${1:-solavin2_bench}"
shift $(( $# > 0 ? 1 : 0 ))
exec "build/release/bench/$program" "$@"
