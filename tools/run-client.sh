#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZRC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target talvuren
# The build links the bundled work directory (game_data/) beside the program,
# where the program looks for init.lua whatever the current directory is.
exec "$build/talvuren" "$@"
