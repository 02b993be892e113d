#!/usr/bin/env bash
# Counts the project headers a header pulls in (itself excluded), following every quoted
# #include through the tree; fails when the count passes the limit. Run by CTest (test
# "header_closure") on the components' front door, so that a screen including a table or a
# query keeps compiling a small, fixed set of headers:
#   bash scripts/header_closure.sh [-v] <limit> <header>...   (paths from the source root)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
verbose=0
if [[ ${1:-} == -v ]]; then verbose=1; shift; fi
limit=$1; shift
status=0
for start in "$@"; do
  declare -A seen=()
  queue=("$start")
  while ((${#queue[@]})); do
    h=${queue[0]}; queue=("${queue[@]:1}")
    [[ -f $h ]] || { echo "header_closure: $h not found"; exit 2; }
    while IFS= read -r inc; do
      [[ -f $inc ]] || inc="$(dirname "$h")/$inc"  # beside the including header
      [[ -z ${seen[$inc]:-} && $inc != "$start" && -f $inc ]] || continue
      seen[$inc]=1
      queue+=("$inc")
    done < <(sed -n 's/^[ \t]*#[ \t]*include[ \t]*"\([^"]*\)".*/\1/p' "$h")
  done
  n=${#seen[@]}
  if ((verbose)); then printf '  %s\n' "${!seen[@]}" | LC_ALL=C sort; fi
  if ((n > limit)); then
    echo "$start: $n project headers, more than $limit"; status=1
  else
    echo "$start: $n project headers (limit $limit)"
  fi
  unset seen
done
exit $status
