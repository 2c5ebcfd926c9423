#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# over its seed corpus, under the address and undefined-behaviour
# sanitizers.  Any crash, leak, time-out or sanitizer report fails the run;
# the input that caused it is left in build-fuzz/<name>-crash-* (or -leak-,
# -timeout-), to be run again as `build-fuzz/<name>_fuzz <file>`.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then echo "ci-fuzz: clang++ missing" >&2; exit 1; fi
seconds=${SPLARN_FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"
shopt -s nullglob
status=0
for target in build-fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  corpus=tests/fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz: $name for ${seconds}s"
  if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
       "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="build-fuzz/$name-" "$work" 2> "build-fuzz/$name.log"; then
    echo "fuzz: $name FAILED"; tail -n 60 "build-fuzz/$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units' "build-fuzz/$name.log" || true
  fi
  rm -rf "$work"
done
exit $status
