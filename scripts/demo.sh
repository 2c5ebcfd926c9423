#!/usr/bin/env bash
# Builds SPLARN and starts it in this terminal on the demo drive.
# Arguments are passed on: scripts/demo.sh /cfg cuts SAMPLE.TXT by Splarn.cfg.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Building SPLARN in build/ ..." >&2
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)" --target splarn demo_drive >/dev/null
# What to type, said before the program takes the whole terminal.
mode="$(printf '%s ' "$@" | tr '[:lower:]' '[:upper:]' | sed 's/ *$//')"
case "$mode" in
  "")        say="At the three prompts type SAMPLE.TXT, PART1.TXT and PART2.TXT (each followed by Enter)." ;;
  "/R")      say="At the three prompts type PART1.TXT, PART2.TXT and REBUILT.TXT (cut first to make the parts)." ;;
  "/CFG")    say="The names come from Splarn.cfg: nothing to type until the farewell." ;;
  "/CFG /R") say="The names come from rebuild.cfg (cut first to make the parts): nothing to type." ;;
  *)         say="At the three prompts type SAMPLE.TXT, PART1.TXT and PART2.TXT (each followed by Enter)." ;;
esac
echo "$say" >&2
echo "The files are in build/demo/splarn/; Ctrl+C ends the run." >&2
if [[ -t 0 ]]; then
  read -r -p "Press Enter to start SPLARN. " _
fi
SPLARN_DRIVE_C="$PWD/build/demo" SPLARN_CURRENT_DRIVE=C exec build/splarn "$@"
