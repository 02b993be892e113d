#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 60), starting
# from its seed corpus (fuzz/corpus/<target>/ beside the target's source) when there is one.
# A finding stops the run with a non-zero exit and leaves the crashing input in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
seconds=${FUZZ_SECONDS:-60}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB_FUZZ=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzzers
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for src in $(find platform engine app -path '*/fuzz/*_fuzz.cpp' 2>/dev/null | sort); do
  name=$(basename "$src" .cpp)
  bin=$(find build/fuzz -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "fuzz: $name was not built"; status=1; continue; }
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  seeds=$(dirname "$src")/corpus/$name
  [ -d "$seeds" ] || seeds=
  echo "fuzz: $name for ${seconds}s"
  if ! (cd build/fuzz && "../../$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "../../$work" ${seeds:+"../../$seeds"} >"$name.log" 2>&1); then
    echo "fuzz: $name found a failure:"; tail -n 40 "build/fuzz/$name.log"; status=1
  else
    tail -n 1 "build/fuzz/$name.log"
  fi
done
exit $status
