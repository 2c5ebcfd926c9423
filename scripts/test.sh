#!/usr/bin/env bash
# Builds and runs every test: the normal build, the sanitizer build, then the
# thread sanitizer build of the floors that run threads (host, runtime,
# console).  Warnings are errors here (SPLARN_WERROR), as in CI; a user's
# own build keeps them warnings.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
werror=-DSPLARN_WERROR=ON
cmake --preset default "$werror"
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
cmake --preset sanitize "$werror"
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
cmake --preset tsan "$werror"
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
for s in scripts/ci-*.sh; do
  [ -e "$s" ] && bash "$s"
done
