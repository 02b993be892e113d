#!/usr/bin/env bash
# Runs each libFuzzer target (fuzz/*_fuzz.cpp of each layer) for FUZZ_SECONDS (default 60),
# starting from its seed corpus (fuzz/corpus/<target>/ beside the target's source) when there is
# one, as many at once as there are cores. Builds them first in the test build (testbuild.sh)
# unless FUZZ_NO_BUILD is set (test.sh has built them already).
# A finding fails the run and is written straight into fuzz/regressions/<target>/ beside the
# target's source (libFuzzer's -artifact_prefix): from then on every test run replays it, so the
# finding is a regression input the moment it is found. Fix the fault, keep the file.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${TB_TEST_BUILD:-build/test}")  # TB_TEST_BUILD: another build tree
seconds=${FUZZ_SECONDS:-60}
[ -n "${FUZZ_NO_BUILD:-}" ] || bash scripts/testbuild.sh fuzzers
out=$build/fuzz
mkdir -p "$out"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: its own corpus directory under $out, its log in $out/<name>.log and its exit
# status in $out/<name>.status.
run_one() {
  local src=$1 name bin seeds findings rc=0
  name=$(basename "$src" .cpp)
  bin=$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)
  if [ -z "$bin" ]; then
    echo "fuzz: $name was not built" >"$out/$name.log"
    echo 1 >"$out/$name.status"
    return
  fi
  mkdir -p "$out/corpus/$name"
  seeds=$(dirname "$src")/corpus/$name
  [ -d "$seeds" ] || seeds=
  findings=$PWD/$(dirname "$src")/regressions/$name/
  mkdir -p "$findings"
  (cd "$out" && "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=0 -artifact_prefix="$findings" \
     "corpus/$name" ${seeds:+"$OLDPWD/$seeds"} >"$name.log" 2>&1) || rc=$?
  # An empty folder is not worth keeping in the tree.
  rmdir "$findings" 2>/dev/null || true
  echo "$rc" >"$out/$name.status"
}

mapfile -t sources < <(find platform engine app -path '*/fuzz/*_fuzz.cpp' 2>/dev/null | sort)
echo "fuzz: ${#sources[@]} targets for ${seconds}s each, $(nproc) at a time"
rm -f "$out"/*.status
for src in "${sources[@]}"; do
  while (($(jobs -rp | wc -l) >= $(nproc))); do sleep 1; done
  run_one "$src" &
done
wait
status=0
for src in "${sources[@]}"; do
  name=$(basename "$src" .cpp)
  if [ "$(cat "$out/$name.status" 2>/dev/null)" = 0 ]; then
    echo "fuzz: $name: $(tail -n 1 "$out/$name.log")"
  else
    echo "fuzz: $name found a failure:"; tail -n 40 "$out/$name.log"; status=1
  fi
done
exit $status
