#!/usr/bin/env bash
# The engine's tests once more, built the way users build the program: g++ -O2, no sanitizers,
# warnings on (not errors: g++ warns where clang does not, and a new g++ warning should be read,
# not stop the run). The engine is where the two compilers differ most (evaluation order of
# operands, inlining and aliasing at -O2, uninitialised values the sanitizer build's -O1 hides).
# Its own tree (build/gcc, or TB_GCC_BUILD), built only for the test programs below, run by CTest
# restricted to them; its units compile in the same groups as the test build's (TB_UNITY).
# Called by test.sh after the clang tests, so its status joins theirs.
#
# The subset (TB_GCC_TESTS to change it): the storage layer's test programs (record buffers and
# field conversions, the data, index and blob files, the engine over them: journal, buffers,
# locking): the code every byte of a company's data passes through, and the lowest, so that a
# g++-only fault shows where it starts. g++ -O2 spends 7 to 16 s of CPU per unit here, so the
# whole engine (368 units) would take some 25 minutes on CI's 2 cores; the core, expression and
# SQL programs (each needs most of the engine built first) are left to the clang run.
# The test programs' own code is built at -O0 (as in every build: cmake/layers.cmake); the
# libraries under test at -O2. Measured from a clean tree under taskset -c 0,1 on a busy machine,
# configure + build + test: 4.6 minutes wall (7.3 with the test code at -O2; the compile jobs
# 405 s against 687 s); the tests take 3 to 5 s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${TB_GCC_BUILD:-build/gcc}")
programs=${TB_GCC_TESTS:-"tb_engine_storage_base tb_engine_storage_convert tb_engine_storage_files
  tb_engine_storage_engine"}
jobs=${TB_GCC_JOBS:-2}
bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DTB_SANITIZE=OFF -DTB_FUZZ=OFF -DTB_WERROR=OFF -DTB_PCH=ON -DTB_BUILD_BENCH=OFF \
      -DTB_UNITY="${TB_UNITY:-ON}" >/dev/null
targets=() names=()
for p in $programs; do
  targets+=(--target "${p}_tests")
  names+=("$p")
done
rm -rf "$build/gtest-reports" "$build/ctest.log"
nice cmake --build "$build" -j "$jobs" "${targets[@]}"
# The shards of the chosen programs only (not their fuzz replays, which the clang run covers).
regex="^($(IFS='|'; echo "${names[*]}"))\.[0-9]+\$"
set +e
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1200 -R "$regex" 2>&1 |
  tee "$build/ctest.log"
status=${PIPESTATUS[0]}
set -e
exit "$status"
