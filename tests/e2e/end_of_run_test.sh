#!/usr/bin/env bash
# The end of a whole cut in a terminal.  While "Complete!" stands on row 10
# in yellow on black under the title panel, both part files are still short
# of their last buffered bytes (only whole 512-byte blocks are on the
# disk); after the pause they are complete, byte for byte.  Then the
# farewell: rows 1 to 4 in yellow on black, the rest of the screen blank, and
# the shell's prompt on row 5 in 7 on 0 with the cursor after it.
BIN="$1"
source "$(dirname "$0")/lib.sh"

S="$E2E_DRIVE/splarn"

part_header() {
  local sep
  sep="$(printf '=%.0s' {1..80})"
  printf '%s\r\n%s\r\n%s\r\n\r\n' "$sep" "SPLARN 1.0 part file - the rebuild drops these first four lines" "$sep"
}
lines() { local i; for ((i = $1; i <= $2; i++)); do printf 'Line %d\r\n' "$i"; done; }

# 200 lines: part one is 1123 bytes and part two 1231, so each has two
# blocks written and the rest in its buffer when the copy ends.
lines 1 200 > "$S/SRC.TXT"
{ part_header; lines 1 100; } > "$E2E_WORK/want1"
{ part_header; lines 101 200; } > "$E2E_WORK/want2"
printf 'SRC.TXT\r\nP1.TXT\r\nP2.TXT\r\n' > "$S/Splarn.cfg"
sum_before="$(md5sum < "$S/SRC.TXT")"
size() { stat -c %s "$1" 2>/dev/null || echo missing; }

e2e_start_shell
e2e_run "'$BIN' /CFG"
e2e_wait_text "Complete!" 20 || e2e_abort "no Complete!"
during1="$(size "$S/P1.TXT")"
during2="$(size "$S/P2.TXT")"
c="$E2E_WORK/complete"; e2e_canon > "$c"
e2e_check "Complete! on row 10" "Complete!" "$(e2e_canon_row "$c" 10)"
e2e_check "Complete! in 14 on 0" "e0" "$(e2e_colours "$c" 10 1 9)"
e2e_check "the rest of the work area cleared" "" "$(for r in 11 12 13 14; do e2e_canon_row "$c" $r; done | tr -d '\n')"
e2e_check "the title panel still there" "e1" "$(e2e_colours "$c" 1 1 80)"
want1="$(size "$E2E_WORK/want1")"
want2="$(size "$E2E_WORK/want2")"
short() { [[ "$1" =~ ^[0-9]+$ ]] && (($1 < $2 && $1 % 512 == 0)) && echo yes || echo "no ($1 of $2 bytes)"; }
e2e_check "during Complete!: part one short of its buffered bytes, whole blocks only" yes "$(short "$during1" "$want1")"
e2e_check "during Complete!: part two short of its buffered bytes, whole blocks only" yes "$(short "$during2" "$want2")"

e2e_wait_end 20 || e2e_abort "the run did not end"
e2e_check "exit status" 0 "$(e2e_status)"
e2e_check_file "part one complete after the pause" "$E2E_WORK/want1" "$S/P1.TXT"
e2e_check_file "part two complete after the pause" "$E2E_WORK/want2" "$S/P2.TXT"
e2e_check "the document is unchanged" "$sum_before" "$(md5sum < "$S/SRC.TXT")"

# The shell has written its prompt once the cursor stands after it on row 5.
for ((i = 0; i < 100; i++)); do
  [[ "$(e2e_cursor)" == "5 3 1" ]] && break
  sleep 0.05
done
f="$E2E_WORK/farewell"; e2e_canon > "$f"
e2e_check "farewell row 1" "■ Thank you for using SPLARN!" "$(e2e_canon_row "$f" 1)"
e2e_check "farewell row 2" "■ Every part file starts with a four-line header; keep it as it is." "$(e2e_canon_row "$f" 2)"
e2e_check "farewell row 3" "■ To join two part files into one document again, run the program" "$(e2e_canon_row "$f" 3)"
e2e_check "farewell row 4" "  with /R, or with /CFG /R to take the three names from rebuild.cfg." "$(e2e_canon_row "$f" 4)"
e2e_check "farewell rows 1 to 4 in 14 on 0" "e0 e0 e0 e0" \
  "$(e2e_colours "$f" 1 1 29) $(e2e_colours "$f" 2 1 68) $(e2e_colours "$f" 3 1 66) $(e2e_colours "$f" 4 1 69)"
e2e_check "the shell's prompt on row 5" '$' "$(e2e_canon_row "$f" 5)"
e2e_check "the prompt in 7 on 0" "70" "$(e2e_colours "$f" 5 1 2)"
e2e_check "the cursor after the prompt" "5 3 1" "$(e2e_cursor)"
e2e_check "rows 6 to 25 blank" "" "$(for ((r = 6; r <= 25; r++)); do e2e_canon_row "$f" $r; done | tr -d '\n')"
# The farewell clears the whole screen while the colours are still 14 on 0.
e2e_check "rows 6 to 25 cleared in 14 on 0" "e0" "$(for ((r = 6; r <= 25; r++)); do e2e_colours "$f" $r 1 80; done | sort -u | paste -sd' ')"
e2e_check_terminal_restored "after the farewell"

e2e_finish
