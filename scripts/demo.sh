#!/usr/bin/env bash
# Builds SPLARN and starts it in this terminal on the demo drive.
# Arguments are passed on: scripts/demo.sh /cfg cuts SAMPLE.TXT by Splarn.cfg.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Building SPLARN in build/ ..." >&2
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)" --target splarn demo_drive >/dev/null
SPLARN_DRIVE_C="$PWD/build/demo" SPLARN_CURRENT_DRIVE=C exec build/splarn "$@"
