#!/usr/bin/env bash
# The floors of the code, lowest first: host, runtime, console, files, app,
# wiring (the real host's services and hooks, which main.cpp and the test
# programs share), then main.cpp.  A file includes only headers of its own
# floor and of the floors below it; the tests of a floor (tests/<floor>/, and
# the test programs of tests/e2e/flows, the fuzz targets of tests/fuzz and
# the benchmarks of bench/, which link the whole program and stand where
# main.cpp stands) likewise.  The end-to-end tools (tests/e2e/tools) are a
# second opinion on the screen and include none of the program's headers.
# Fails, naming every file and include that goes up a floor; a header
# included by a floor name this script does not know fails too, so a new
# floor cannot slip past it.
#
#   scripts/ci-floors.sh [directory]   (default: the repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

floors=(host runtime console files app wiring)
rank_of() {
  local i
  for i in "${!floors[@]}"; do
    if [ "${floors[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}
top=${#floors[@]}  # main.cpp and the programs that stand in for it

status=0
check() {  # check FILE RANK
  local file=$1 rank=$2 line inc floor r
  while IFS= read -r line; do
    inc=${line#*\"}
    inc=${inc%%\"*}
    floor=${inc%%/*}
    [ "$floor" = "$inc" ] && continue        # same directory, no floor named
    [ "$floor" = support ] && continue       # the tests' own twins
    [ "$floor" = fuzz ] && [ "${file#tests/fuzz/}" != "$file" ] && continue  # the fuzz targets' checks
    r=$(rank_of "$floor")
    if [ "$r" -lt 0 ]; then
      echo "ci-floors: $file includes \"$inc\": no such floor" >&2
      status=1
    elif [ "$r" -gt "$rank" ]; then
      echo "ci-floors: $file includes \"$inc\": $floor is above its floor" >&2
      status=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
}

shopt -s nullglob
for floor in "${floors[@]}"; do
  rank=$(rank_of "$floor")
  for f in src/"$floor"/*.hpp src/"$floor"/*.cpp tests/"$floor"/*.hpp tests/"$floor"/*.cpp; do
    check "$f" "$rank"
  done
done
# The tests' twins stand on the lowest floor: every floor's tests use them.
for f in tests/support/*.hpp; do check "$f" 0; done
for f in tests/fuzz/*.hpp; do check "$f" 0; done
for f in src/main.cpp tests/e2e/flows/*.cpp tests/fuzz/*.cpp bench/*.cpp; do
  if [ -e "$f" ]; then check "$f" "$top"; fi
done
for f in tests/e2e/tools/*.cpp tests/e2e/tools/*.hpp; do check "$f" -1; done

if [ "$status" -eq 0 ]; then echo "ci-floors: every include stays on its floor or goes down"; fi
exit $status
