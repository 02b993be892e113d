#!/usr/bin/env bash
# The test build, shared by test.sh and fuzz.sh: installs what is missing and builds the given
# targets (default: everything) in build/test with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, precompiled headers, and libFuzzer coverage in
# the libraries so that the same build also links the fuzz targets. Programs link with lld.
# TB_UNITY=ON compiles the units of each library and test program in groups (about half the
# compile time from scratch); it stays off by default, because grouping can silently change which
# of two same-named file-level helpers a unit calls, so that the tests would check other code than
# the program users build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${TB_TEST_BUILD:-build/test}")  # TB_TEST_BUILD: another build tree
bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DTB_SANITIZE=ON -DTB_FUZZ=ON -DTB_WERROR=ON -DTB_PCH=ON -DTB_BUILD_BENCH=OFF \
      -DTB_UNITY="${TB_UNITY:-OFF}" -DTB_LLD=ON >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "${TB_JOBS:-$(nproc)}" "${targets[@]}"  # TB_JOBS: fewer parallel jobs
