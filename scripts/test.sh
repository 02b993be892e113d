#!/usr/bin/env bash
# Installs what is missing, builds everything once (testbuild.sh: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors), then runs three jobs side by side: every test
# through CTest, each fuzz target briefly (FUZZ_SECONDS, default 10 here; scripts/fuzz.sh runs them
# longer), and the engine's tests built with g++ -O2 (gcctest.sh). Any of them failing fails the run.
#
# A run that passed leaves a stamp of what it tested (the commit, the changes in the working tree,
# the build's configuration). Run again with nothing changed, the command builds (a no-op) and
# says that everything passed for exactly this tree instead of running it all again;
# TB_RERUN=1 runs everything whatever the stamp says. A fresh clone has no stamp.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${TB_TEST_BUILD:-build/test}")  # TB_TEST_BUILD: another build tree
gcc_build=$(realpath -m "${TB_GCC_BUILD:-build/gcc}")
bash scripts/testbuild.sh
build_seconds=$SECONDS

# What this run tests: the commit, every change to tracked files, the untracked files that are not
# ignored, and the options that change what is built and what runs.
tree_stamp() {
  {
    git rev-parse HEAD 2>/dev/null || echo no-git
    git diff HEAD --binary 2>/dev/null || true
    git ls-files -o --exclude-standard -z 2>/dev/null | xargs -0 -r sha256sum 2>/dev/null || true
    # The build's configuration is testbuild.sh's (in the diff above) and these options; the
    # cache file itself is not hashed, as CMake adds to it when it configures a tree again.
    echo "build=$build unity=${TB_UNITY:-} fuzz=${FUZZ_SECONDS:-10} shards=${TB_TEST_SHARDS:-}" \
         "gcc=${TB_GCC_TESTS:-}"
  } | sha256sum | cut -d' ' -f1
}
stamp_file=$build/passed.stamp
stamp=$(tree_stamp)
if [ -z "${TB_RERUN:-}" ] && [ -f "$stamp_file" ] && [ "$(head -n 1 "$stamp_file")" = "$stamp" ]; then
  echo "Nothing changed since the run that passed at $(sed -n 2p "$stamp_file") (TB_RERUN=1 runs it again):"
  sed -n '3,$p' "$stamp_file"
  exit 0
fi
rm -f "$stamp_file"

# A smaller quarantine than AddressSanitizer's 256 MB: a use after free is still caught for the
# last 32 MB freed, and the tests run some 20 % faster (fewer fresh pages, warmer caches).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=32
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
reports=$build/gtest-reports
rm -rf "$reports"
logs=$build/test-logs
mkdir -p "$logs"
set +e
# The fuzz targets and the g++ build run beside CTest, at a lower priority: they fill the cores
# the tests leave idle while they wait on the disk, and the long shards at the end.
FUZZ_SECONDS=${FUZZ_SECONDS:-10} FUZZ_NO_BUILD=1 nice -n 5 bash scripts/fuzz.sh >"$logs/fuzz.log" 2>&1 &
fuzz_pid=$!
TB_GCC_BUILD=$gcc_build nice -n 5 bash scripts/gcctest.sh >"$logs/gcc.log" 2>&1 &
gcc_pid=$!
# The tests' temporary directories ($TMPDIR) go to a file system in memory when the machine has
# one with room: the engine syncs what it commits, and on a disk the tests wait on those syncs
# longer than they compute. TB_TEST_TMPDIR names a directory of your choice; a machine without
# such a file system keeps the usual one.
# The directory itself, not one made in it: like /tmp it lets every user through (one test opens
# a file as another user), and a test's paths stay nearly as short as under /tmp (some are stored in
# columns of a fixed width). Each test removes the directory it made there.
test_tmp=${TB_TEST_TMPDIR:-}
if [ -z "$test_tmp" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -ge $((8 * 1024 * 1024)) ] 2>/dev/null; then
  test_tmp=/dev/shm
fi
TMPDIR=${test_tmp:-${TMPDIR:-/tmp}} ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
  --timeout 1200 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
ctest_seconds=$((SECONDS - build_seconds))
wait "$fuzz_pid"
fuzz_status=$?
wait "$gcc_pid"
gcc_status=$?
set -e
# Their output closes the run, the fuzz targets' one line each, the g++ tests' summary.
grep -E '^fuzz:' "$logs/fuzz.log" || true
if [ "$fuzz_status" -ne 0 ]; then cat "$logs/fuzz.log"; fi
if [ "$gcc_status" -ne 0 ]; then cat "$logs/gcc.log"; else
  grep -E 'tests passed|tests failed|Total Test time' "$logs/gcc.log" | sed 's/^/g++ engine: /'; fi
[ "$status" -ne 0 ] || status=$fuzz_status
[ "$status" -ne 0 ] || status=$gcc_status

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
summary="tests: $passed passed, $failed failed, $skipped skipped (CTest: ${ctest_failed:-no summary}; g++ engine: ${gcc_failed:-no summary})"
echo "$summary"
echo "times: set-up and build ${build_seconds}s, CTest ${ctest_seconds}s, all $((SECONDS))s" \
     "(the fuzz targets and the g++ engine tests ran beside CTest)"
# The stamp is taken again: a run that edited the tree (a new fuzz finding) leaves none.
if [ "$status" -eq 0 ] && [ "$(tree_stamp)" = "$stamp" ]; then
  printf '%s\n%s\n%s\n' "$stamp" "$(date '+%Y-%m-%d %H:%M:%S')" "$summary" >"$stamp_file"
fi
exit "$status"
