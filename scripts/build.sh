#!/usr/bin/env bash
# Configures and builds everything into build/release.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build/release --parallel "$jobs"
