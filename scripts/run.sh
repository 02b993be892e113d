#!/usr/bin/env bash
# Installs what is missing, makes the optimised build and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTB_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
echo "The engine libraries are built; the accounting program itself is not built yet."
