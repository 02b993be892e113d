#!/usr/bin/env bash
# The test build, shared by test.sh and fuzz.sh: installs what is missing and builds the given
# targets (default: everything) in build/test with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, precompiled headers, and libFuzzer coverage in
# the engine and the layers with fuzz targets, so that the same build also links those targets.
# Programs link with lld.
# The units of each library and test program compile in groups (TB_UNITY, on unless TB_UNITY=OFF):
# scripts/unitygroups.py keeps apart any two units of which one declares at its file level a name
# the other mentions, so that a group cannot change which function a unit calls.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${TB_TEST_BUILD:-build/test}")  # TB_TEST_BUILD: another build tree
bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DTB_SANITIZE=ON -DTB_FUZZ=ON -DTB_WERROR=ON -DTB_PCH=ON -DTB_BUILD_BENCH=OFF \
      -DTB_UNITY="${TB_UNITY:-ON}" -DTB_LLD=ON >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "${TB_JOBS:-$(nproc)}" "${targets[@]}"  # TB_JOBS: fewer parallel jobs
