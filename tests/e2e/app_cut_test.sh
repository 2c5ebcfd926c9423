#!/usr/bin/env bash
# The two cut modes in a terminal, from the command tail to the farewell:
# the prompts, the count, the half, "Complete!" under the title panel, the
# farewell, and both part files byte for byte.
BIN="$1"
source "$(dirname "$0")/app_lib.sh"

app_lines 1 7 > "$APP_DRIVE/splarn/SRC.TXT"
app_header > "$APP_DRIVE/want1"; app_lines 1 4 >> "$APP_DRIVE/want1"
app_header > "$APP_DRIVE/want2"; app_lines 5 7 >> "$APP_DRIVE/want2"

# --- Interactive cut: no command tail.
app_start_shell
app_type "'$BIN'; echo EXIT=\$?"
app_wait_text "Enter the full path" || exit 1
c="$APP_DRIVE/c1"; app_canon > "$c"
app_check "version line" "VERSION 1.0" "$(app_cols "$c" 6 10 20)"
app_check "version colours" "b1" "$(app_colours "$c" 6 10 20)"
app_check "credit colours" "c1" "$(app_colours "$c" 7 45 69)"
app_check "frame colours" "e1" "$(app_colours "$c" 1 1 80)"
app_check "first prompt on row 11" "Enter the full path and file name of the file you wish to cut:" "$(app_row "$c" 11)"
app_check "prompt colours" "40" "$(app_colours "$c" 11 1 63)"
app_type "SRC.TXT"
app_wait_text "1st half" || exit 1
app_type "P1.TXT"
app_wait_text "2nd half" || exit 1
c="$APP_DRIVE/c2"; app_canon > "$c"
app_check "second prompt on row 13" "Enter the filename that the 1st half if the DOC will be saved to:" "$(app_row "$c" 13)"
app_check "name typed on row 12" "SRC.TXT" "$(app_row "$c" 12)"
app_check "name typed on row 14" "P1.TXT" "$(app_row "$c" 14)"
app_type "P2.TXT"
app_wait_text "Lines per new file:" || exit 1
c="$APP_DRIVE/c3"; app_canon > "$c"
app_check "counting line" "Counting lines in SRC.TXT" "$(app_row "$c" 11)"
app_check "count at row 12 column 16" "Lines Counted:  7" "$(app_row "$c" 12)"
app_check "half at row 13 column 21" "Lines per new file:  3.5" "$(app_row "$c" 13)"
app_check "progress colours" "40" "$(app_colours "$c" 12 1 17)"
app_wait_text "Complete!" || exit 1
c="$APP_DRIVE/c4"; app_canon > "$c"
app_check "Complete! on row 10" "Complete!" "$(app_row "$c" 10)"
app_check "Complete! colours" "e0" "$(app_colours "$c" 10 1 9)"
app_check "work area cleared to black" "" "$(app_row "$c" 11)$(app_row "$c" 12)"
app_check "title panel still there" "VERSION 1.0" "$(app_cols "$c" 6 10 20)"
app_wait_text "EXIT=" || exit 1
sleep 0.2
c="$APP_DRIVE/c5"; app_canon > "$c"
app_check_farewell "$c"
app_check_file "part one" "$APP_DRIVE/want1" "$APP_DRIVE/splarn/P1.TXT"
app_check_file "part two" "$APP_DRIVE/want2" "$APP_DRIVE/splarn/P2.TXT"

# --- Cut from Splarn.cfg: lower-case tail with leading blanks.
rm -f "$APP_DRIVE/splarn/P1.TXT" "$APP_DRIVE/splarn/P2.TXT"
printf 'SRC.TXT\r\nA.PRT\r\nB.PRT\r\n' > "$APP_DRIVE/splarn/Splarn.cfg"
app_start_shell
app_type "'$BIN' '  /cfg'; echo EXIT=\$?"
app_wait_text "Lines per new file:" || exit 1
c="$APP_DRIVE/d1"; app_canon > "$c"
app_check "cfg: no prompt" "" "$(app_text | grep -F 'Enter the')"
app_check "cfg: count" "Lines Counted:  7" "$(app_row "$c" 12)"
app_check "cfg: half" "Lines per new file:  3.5" "$(app_row "$c" 13)"
app_wait_text "EXIT=" 20 || exit 1
sleep 0.2
c="$APP_DRIVE/d2"; app_canon > "$c"
app_check_farewell "$c"
app_check_file "cfg: part one" "$APP_DRIVE/want1" "$APP_DRIVE/splarn/A.PRT"
app_check_file "cfg: part two" "$APP_DRIVE/want2" "$APP_DRIVE/splarn/B.PRT"

app_finish
