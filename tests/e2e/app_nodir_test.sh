#!/usr/bin/env bash
# Without the directory c:\splarn no mode asks for anything: the run ends
# with the "Path not found" report under the title panel, the prompt waits
# for a key, and the shell goes on.
BIN="$1"
source "$(dirname "$0")/app_lib.sh"

rm -rf "$APP_DRIVE/splarn"
for tail in "" "/cfg" "/r" "/cfg /r"; do
  app_start_shell
  app_type "'$BIN' $tail; echo EXIT=\$?"
  app_wait_text "Hit any key to return to system" || exit 1
  c="$APP_DRIVE/canon"; app_canon > "$c"
  report="$(app_text | grep -F 'Path not found' | sed 's/ *$//')"
  app_check "[$tail] report" "Path not found in line No line number in module SPLARN   at address 1F4A:" "${report:0:73}"
  app_check "[$tail] no prompt for names" "" "$(app_text | grep -F 'Enter the')"
  app_check "[$tail] title panel on screen" "VERSION 1.0" "$(app_cols "$c" 6 10 20)"
  app_key x
  app_wait_text "EXIT=0" || exit 1
done

app_finish
