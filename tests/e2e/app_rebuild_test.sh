#!/usr/bin/env bash
# The two rebuild modes in a terminal, from the command tail to the
# farewell: the prompts, the progress line, "Complete!" on row 11, the
# farewell, and the rebuilt file byte for byte.
BIN="$1"
source "$(dirname "$0")/app_lib.sh"

{ app_header; app_lines 1 4; } > "$APP_DRIVE/splarn/P1.TXT"
{ app_header; app_lines 5 9; } > "$APP_DRIVE/splarn/P2.TXT"
{ app_header; app_lines 1 9; } > "$APP_DRIVE/want"

# --- Interactive rebuild: /R.
app_start_shell
app_type "'$BIN' /r; echo EXIT=\$?"
app_wait_text "1st half of the DOC" || exit 1
c="$APP_DRIVE/c1"; app_canon > "$c"
app_check "first prompt on row 11" "Enter the filename containing the 1st half of the DOC:" "$(app_row "$c" 11)"
app_check "prompt colours" "40" "$(app_colours "$c" 11 1 55)"
app_type "P1.TXT"
app_wait_text "2nd half of the DOC" || exit 1
app_type "P2.TXT"
app_wait_text "rebuilt DOC" || exit 1
c="$APP_DRIVE/c2"; app_canon > "$c"
app_check "third prompt on row 15" "Enter the filename for the rebuilt DOC:" "$(app_row "$c" 15)"
app_type "OUT.TXT"
app_wait_text "Complete!" || exit 1
c="$APP_DRIVE/c3"; app_canon > "$c"
app_check "Complete! on row 11" "Complete!" "$(app_row "$c" 11)"
app_check "row 10 cleared" "" "$(app_row "$c" 10)"
app_check "Complete! colours" "e0" "$(app_colours "$c" 11 1 9)"
app_check "logo still there" "a1" "$(app_colours "$c" 3 15 65)"
app_wait_text "EXIT=" || exit 1
sleep 0.2
c="$APP_DRIVE/c4"; app_canon > "$c"
app_check_farewell "$c"
app_check_file "rebuilt file" "$APP_DRIVE/want" "$APP_DRIVE/splarn/OUT.TXT"

# --- Rebuild from rebuild.cfg; the progress line stays up for the pause.
printf 'P1.TXT\r\nP2.TXT\r\nNEW.TXT\r\n' > "$APP_DRIVE/splarn/rebuild.cfg"
app_start_shell
app_type "'$BIN' /CFG /R; echo EXIT=\$?"
app_wait_text "Complete!" || exit 1
c="$APP_DRIVE/d1"; app_canon > "$c"
app_check "cfg: Complete! on row 11" "Complete!" "$(app_row "$c" 11)"
app_check "cfg: no prompt" "" "$(app_text | grep -F 'Enter the')"
app_wait_text "EXIT=" || exit 1
sleep 0.2
c="$APP_DRIVE/d2"; app_canon > "$c"
app_check_farewell "$c"
app_check_file "cfg: rebuilt file" "$APP_DRIVE/want" "$APP_DRIVE/splarn/NEW.TXT"

app_finish
