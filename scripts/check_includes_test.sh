#!/usr/bin/env bash
# Runs scripts/check_includes.sh on small fixture trees and checks that the engine's front door
# holds: code above the engine may include engine/components/*.h only, the public component
# headers stay narrow, and the engine's own client and server and test code are not bound by it.
# Run by CTest (test "include_rule_fixture").
set -uo pipefail
checker="$(cd "$(dirname "$0")" && pwd)/check_includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
cases=0

# case: <name> <expected: pass|refuse> <file> <included header> [text the refusal names]
run_case() {
  local name=$1 expect=$2 file=$3 header=$4 text=${5:-}
  local root="$work/$name"
  mkdir -p "$root/$(dirname "$file")" "$root/$(dirname "$header")"
  printf '#pragma once\n' > "$root/$header"
  printf '#include "%s"\n' "$header" > "$root/$file"
  local out rc
  cases=$((cases + 1))
  out=$(bash "$checker" "$root" 2>&1); rc=$?
  if [[ $expect == pass && $rc -ne 0 ]]; then
    echo "FAIL $name: refused, expected to pass:"; echo "$out"; failures=$((failures + 1))
  elif [[ $expect == refuse && $rc -eq 0 ]]; then
    echo "FAIL $name: passed, expected a refusal"; failures=$((failures + 1))
  elif [[ $expect == refuse && -n $text && $out != *"$file:1: includes $header"*"$text"* ]]; then
    echo "FAIL $name: refusal does not name the include:"; echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

door="code above the engine includes only engine/components/*.h"
narrow="a public component header includes only"
run_case business_includes_core      refuse app/data/opentables.cpp engine/core/table/datasession.h "$door"
run_case business_header_core        refuse app/services/lookup.h engine/core/cursor/datacursor.h "$door"
run_case business_includes_sql       refuse company/integrity.cpp engine/sql/querystmt.h "$door"
run_case business_includes_internal  refuse shell/mainform.cpp engine/components/internal/tabrainternal.h "$door"
run_case ui_includes_storage         refuse platform/qt/qtgrid.cpp engine/storage/base/engerror.h "$door"
run_case business_front_door         pass   app/data/opentables.cpp engine/components/tabratable.h
run_case business_test_code          pass   app/data/opentables_test.cpp engine/core/table/datasession.h
run_case server_uses_core            pass   server/dbserver.cpp engine/core/table/datasession.h
run_case remote_client_uses_core     pass   engine/remote/remotesession.cpp engine/core/table/datasession.h
run_case public_header_core          refuse engine/components/tabratable.h engine/core/cursor/datacursor.h "$narrow"
run_case public_header_internal      refuse engine/components/tabraquery.h engine/components/internal/tabrainternal.h "$narrow"
run_case public_header_engine_error  refuse engine/components/tabraquery.h engine/storage/base/engerror.h "$narrow"
run_case type_header_engine_error    pass   engine/components/tabratypes.h engine/storage/base/engerror.h
run_case component_source_core       pass   engine/components/tabratable.cpp engine/core/cursor/datacursor.h
run_case internal_header_core        pass   engine/components/internal/tabrainternal.h engine/core/cursor/datacursor.h

echo "$((cases - failures)) passed, $failures failed"
((failures == 0))
