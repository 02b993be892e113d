#!/usr/bin/env bash
# Installs what is missing, makes the optimised build of the program and starts it on a sample
# company. The program directory is the build's output folder (build/release/bin: the program,
# its code tables and company list); the company directory is made on first run outside the
# repository (TALLOBREMO_SAMPLE, default ~/tallobremo-sample) and its path printed.
# Without a display the program runs under Xvfb: a picture of its window after start-up is saved
# (TALLOBREMO_SCREENSHOT, default next to the company directory), its path printed, and the
# program ended.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTB_BUILD_TESTS=OFF \
      -DTB_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tallobremo
program=$(pwd)/build/release/bin/tallobremo

sample=${TALLOBREMO_SAMPLE:-$HOME/tallobremo-sample}
if [ ! -d "$sample" ]; then
  mkdir -p "$sample"
  echo "New sample company directory: $sample"
else
  echo "Sample company directory: $sample"
fi
cd "$sample"

if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

shot=${TALLOBREMO_SCREENSHOT:-$(dirname "$sample")/tallobremo-screenshot.png}
rm -f "$shot"
# Its own process group, so that the program and its X server end together.
TALLOBREMO_SCREENSHOT="$shot" setsid xvfb-run -a -s "-screen 0 1280x800x24" "$program" &
pid=$!
for _ in $(seq 1 240); do
  [ -s "$shot" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
sleep 0.5
kill -TERM -- "-$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if [ -s "$shot" ]; then
  echo "Screenshot of the program after start-up: $shot"
else
  echo "The program wrote no screenshot (see $sample/ERROR.LST)" >&2
  exit 1
fi
