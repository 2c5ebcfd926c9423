#!/usr/bin/env bash
# The two rebuild modes in a terminal, from the command tail to the
# farewell: the prompts, the progress line, "Complete!" on row 11, the
# farewell, the rebuilt file byte for byte, and the terminal as it was.
BIN="$1"
source "$(dirname "$0")/lib.sh"

{ e2e_header; e2e_lines 1 4; } > "$E2E_DRIVE/splarn/P1.TXT"
{ e2e_header; e2e_lines 5 9; } > "$E2E_DRIVE/splarn/P2.TXT"
{ e2e_header; e2e_lines 1 9; } > "$E2E_WORK/want"

# --- Interactive rebuild: /R.
e2e_start_shell
e2e_run "'$BIN' /r"
e2e_wait_text "1st half of the DOC" || e2e_abort "no first prompt"
c="$E2E_WORK/c1"; e2e_canon > "$c"
e2e_check "first prompt on row 11" "Enter the filename containing the 1st half of the DOC:" "$(e2e_canon_row "$c" 11)"
e2e_check "prompt colours" "40" "$(e2e_colours "$c" 11 1 55)"
e2e_type "P1.TXT"
e2e_wait_text "2nd half of the DOC" || e2e_abort "no second prompt"
e2e_type "P2.TXT"
e2e_wait_text "rebuilt DOC" || e2e_abort "no third prompt"
c="$E2E_WORK/c2"; e2e_canon > "$c"
e2e_check "third prompt on row 15" "Enter the filename for the rebuilt DOC:" "$(e2e_canon_row "$c" 15)"
e2e_type "OUT.TXT"
e2e_wait_text "Complete!" || e2e_abort "no Complete!"
c="$E2E_WORK/c3"; e2e_canon > "$c"
e2e_check "Complete! on row 11" "Complete!" "$(e2e_canon_row "$c" 11)"
e2e_check "row 10 cleared" "" "$(e2e_canon_row "$c" 10)"
e2e_check "Complete! colours" "e0" "$(e2e_colours "$c" 11 1 9)"
e2e_check "logo still there" "a1" "$(e2e_colours "$c" 3 15 65)"
e2e_wait_end 20 || e2e_abort "the run did not end"
e2e_wait_prompt_row 5 || e2e_abort "no shell prompt after the farewell"
c="$E2E_WORK/c4"; e2e_canon > "$c"
e2e_check_farewell "$c"
e2e_check "exit status" 0 "$(e2e_status)"
e2e_check_file "rebuilt file" "$E2E_WORK/want" "$E2E_DRIVE/splarn/OUT.TXT"
e2e_check_terminal_restored "after the rebuild"

# --- Rebuild from rebuild.cfg; the progress line stays up for the pause.
printf 'P1.TXT\r\nP2.TXT\r\nNEW.TXT\r\n' > "$E2E_DRIVE/splarn/rebuild.cfg"
e2e_start_shell
e2e_run "'$BIN' /CFG /R"
e2e_wait_text "Complete!" || e2e_abort "cfg: no Complete!"
c="$E2E_WORK/d1"; e2e_canon > "$c"
e2e_check "cfg: Complete! on row 11" "Complete!" "$(e2e_canon_row "$c" 11)"
e2e_check "cfg: no prompt" "" "$(e2e_text | grep -F 'Enter the')"
e2e_wait_end 20 || e2e_abort "cfg: the run did not end"
e2e_wait_prompt_row 5 || e2e_abort "cfg: no shell prompt after the farewell"
c="$E2E_WORK/d2"; e2e_canon > "$c"
e2e_check_farewell "$c"
e2e_check "cfg: exit status" 0 "$(e2e_status)"
e2e_check_file "cfg: rebuilt file" "$E2E_WORK/want" "$E2E_DRIVE/splarn/NEW.TXT"
e2e_check_terminal_restored "after the rebuild from rebuild.cfg"

e2e_finish
