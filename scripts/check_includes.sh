#!/usr/bin/env bash
# Fails on an #include that points up or sideways between layers, or on library code that
# includes a test kit. Run by CTest (test "include_direction"); also by hand:
#   bash scripts/check_includes.sh [source root]
#
# Every folder of the table below is one library. A file may include headers of its own folder
# and of folders with a LOWER rank; folders of equal rank are independent of each other. A
# folder's testing/ sub-folder is its test kit: only test code (*_test.cpp, fuzz/ targets, other
# test kits, bench/ and tests/) may include it. A file in a folder without a rank fails too:
# a new layer gets its row here before its first file.
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

# folder rank (lowest first)
ranks='
platform/os 10
platform/rtl 11
platform/db 12
engine/storage/base 20
engine/storage/convert 21
engine/storage/engine 22
engine/storage/files 23
engine/expr 30
engine/core/lock 40
engine/core/table 41
engine/core/index 42
engine/core/engine 42
engine/core/cursor 43
engine/sql 50
engine/components 60
engine/remote 62
server 65
platform/crypto 70
platform/ui 70
platform/mail 70
platform/zip 70
platform/report 71
platform/preview 72
platform/qt 75
app/helpers 80
app/schema 81
app/data 82
app/services 83
app/forms 84
app/posting 85
app/checks 86
company 90
reports 95
ledger 97
documents 97
stock 97
statements 97
maintenance 97
claims 97
shell 99
bench 100
tests 100
'

# Every source folder of the tree, so that a new top-level folder is checked (and needs a row).
mapfile -t files < <(find . \( -path ./build -o -path './.*' -o -name CMakeFiles \) -prune -o \
                       -type f \( -name '*.h' -o -name '*.cpp' \) -print 2>/dev/null |
                       sed 's|^\./||' | grep / | LC_ALL=C sort)
((${#files[@]})) || { echo "check_includes: no sources under $root"; exit 1; }

awk -v ranks="$ranks" '
function folder_of(path,    d, best, f) {
  # The longest folder of the table that holds the path.
  best = ""
  for (f in rank)
    if (index(path, f "/") == 1 && length(f) > length(best)) best = f
  return best
}
function is_engine_side(path) {
  return path ~ /^engine\// || path ~ /^server\//
}
function is_front_door(header) {
  return header ~ /^engine\/components\/[^\/]+\.h$/
}
function is_test_code(path) {
  return path ~ /_test\.cpp$/ || path ~ /\/testing\// || path ~ /\/fuzz\// ||
         path ~ /^bench\// || path ~ /^tests\//
}
BEGIN {
  n = split(ranks, rows, "\n")
  for (i = 1; i <= n; i++)
    if (split(rows[i], cols, " ") == 2) rank[cols[1]] = cols[2] + 0
  bad = 0
}
FNR == 1 {
  from = folder_of(FILENAME)
  if (from == "") {
    printf "%s:1: the folder has no rank in scripts/check_includes.sh\n", FILENAME
    bad++
  }
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  if (from == "") next
  header = $0
  sub(/^[^"]*"/, "", header)
  sub(/".*$/, "", header)
  if (header !~ /\//) next
  to = folder_of(header)
  if (to == "") {
    printf "%s:%d: includes %s, whose folder has no rank\n", FILENAME, FNR, header
    bad++
    next
  }
  if (header ~ /\/testing\// && !is_test_code(FILENAME)) {
    printf "%s:%d: library code includes the test kit %s\n", FILENAME, FNR, header
    bad++
  }
  if (header ~ /^engine\// && rank[from] > rank["engine/components"] && !is_engine_side(FILENAME) &&
      !is_test_code(FILENAME) && !is_front_door(header)) {
    printf "%s:%d: includes %s: code above the engine includes only engine/components/*.h\n",
           FILENAME, FNR, header
    bad++
  }
  if (FILENAME ~ /^engine\/components\/[^\/]+\.h$/ && header !~ /^platform\/(db|rtl)\// &&
      !is_front_door(header) &&
      !(FILENAME == "engine/components/tabratypes.h" && header == "engine/storage/base/engerror.h")) {
    printf "%s:%d: includes %s: a public component header includes only platform/db, " \
           "platform/rtl and other public component headers\n", FILENAME, FNR, header
    bad++
  }
  if (to != from && rank[to] >= rank[from]) {
    printf "%s:%d: includes %s: %s (rank %d) may not use %s (rank %d)\n", FILENAME, FNR, header,
           from, rank[from], to, rank[to]
    bad++
  }
}
END {
  if (bad) { printf "check_includes: %d include(s) against the layer order\n", bad; exit 1 }
  printf "check_includes: %d files, every include points down\n", ARGC - 1
}
' "${files[@]}"
