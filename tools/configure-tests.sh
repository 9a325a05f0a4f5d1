#!/usr/bin/env bash
# Configures the test build: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, whose libraries also serve the fuzz targets. The
# framework and the client compile in batches of sources (ZRC_UNITY).
# Usage: tools/configure-tests.sh [build directory, default build/test]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZRC_SANITIZE=ON -DZRC_UNITY=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
