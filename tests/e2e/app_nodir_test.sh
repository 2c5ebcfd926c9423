#!/usr/bin/env bash
# Without the directory c:\splarn no mode asks for anything: the run ends
# with the "Path not found" report under the title panel, the prompt waits
# for a key, and the shell goes on.
BIN="$1"
source "$(dirname "$0")/lib.sh"

rm -rf "$E2E_DRIVE/splarn"
for tail in "" "/cfg" "/r" "/cfg /r"; do
  e2e_start_shell
  e2e_run "'$BIN' $tail"
  e2e_wait_text "Hit any key to return to system" || e2e_abort "[$tail] no exit prompt"
  c="$E2E_WORK/canon"; e2e_canon > "$c"
  report="$(e2e_text | grep -F 'Path not found' | sed 's/ *$//')"
  e2e_check "[$tail] report" "Path not found in line No line number in module SPLARN   at address 1F4A:" "${report:0:73}"
  e2e_check "[$tail] no prompt for names" "" "$(e2e_text | grep -F 'Enter the')"
  e2e_check "[$tail] title panel on screen" "VERSION 1.0" "$(e2e_cols "$c" 6 10 20)"
  e2e_key x
  e2e_wait_end || e2e_abort "[$tail] the run did not end"
  e2e_check "[$tail] exit status: Path not found" 76 "$(e2e_status)"
done

e2e_finish
