#!/usr/bin/env bash
# Installs what is missing, builds everything once (testbuild.sh: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors), runs each fuzz target briefly (FUZZ_SECONDS,
# default 10 here; scripts/fuzz.sh runs them longer), runs every test through CTest, then builds
# and runs the engine's tests with g++ -O2 (gcctest.sh); either failing fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${TB_TEST_BUILD:-build/test}")  # TB_TEST_BUILD: another build tree
bash scripts/testbuild.sh
# The fuzz targets run before the tests, so that the test summary closes the output.
FUZZ_SECONDS=${FUZZ_SECONDS:-10} FUZZ_NO_BUILD=1 bash scripts/fuzz.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
reports=$build/gtest-reports
rm -rf "$reports"
set +e
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 1200 2>&1 |
  tee "$build/ctest.log"
status=${PIPESTATUS[0]}
# The engine's tests once more, built with g++ -O2 as users build the program (gcctest.sh).
gcc_build=$(realpath -m "${TB_GCC_BUILD:-build/gcc}")
TB_GCC_BUILD=$gcc_build bash scripts/gcctest.sh
gcc_status=$?
[ "$status" -ne 0 ] || status=$gcc_status
set -e
# One closing line with the counts of GoogleTest cases, from the reports of every shard.
passed=0 failed=0 skipped=0
for report in "$reports"/*.xml "$gcc_build"/gtest-reports/*.xml; do
  [ -e "$report" ] || continue
  while read -r result; do
    case $result in
      skipped) skipped=$((skipped + 1)) ;;
      failed) failed=$((failed + 1)) ;;
      *) passed=$((passed + 1)) ;;
    esac
  done < <(awk '/<testcase /{ r = ($0 ~ /result="skipped"/) ? "skipped" : "ok"; open = !/\/>[ \t]*$/;
                              if (!open) print r; next }
                /<failure/{ r = "failed" } /<\/testcase>/{ print r }' "$report")
done
# A program that crashed or was not built writes no report: CTest's own count names those.
ctest_failed=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$build/ctest.log" | tail -n 1 || true)
gcc_failed=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$gcc_build/ctest.log" 2>/dev/null |
             tail -n 1 || true)
echo "tests: $passed passed, $failed failed, $skipped skipped (CTest: ${ctest_failed:-no summary};" \
     "g++ engine: ${gcc_failed:-no summary})"
exit "$status"
