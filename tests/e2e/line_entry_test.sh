#!/usr/bin/env bash
# The line editor in a real terminal: arrows, Del, Home, End, Ins,
# Backspace, Ctrl+Left and Esc typed at the three prompts of the interactive
# cut; the echo on its row, the cursor on the entry position while it
# waits, the names it stores (the part files are made under the edited
# names).
BIN="$1"
source "$(dirname "$0")/lib.sh"

printf 'one\r\ntwo\r\nthree\r\nfour\r\n' > "$E2E_DRIVE/splarn/DOC.TXT"

# The cursor (row, column, shown) once it is "$1", or as it is after 5 s.
cursor_at() {
  local i
  for ((i = 0; i < 100; i++)); do
    [[ "$(e2e_cursor)" == "$1" ]] && break
    sleep 0.05
  done
  e2e_cursor
}

e2e_start_shell
e2e_run "'$BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
row=$(( $(e2e_row_of "Enter the full path") + 1 ))

# "DOCX.TXT", five times Left puts the position on the X; Del removes it.
e2e_text_in "DOCX.TXT"
e2e_wait_text "DOCX.TXT" 5 || e2e_abort "typed text not shown"
e2e_key Left Left Left Left Left
e2e_check "cursor on the X while waiting" "$row 4 1" "$(cursor_at "$row 4 1")"
e2e_key DC
e2e_wait_text "DOC.TXT" 5 || e2e_abort "Del did not redraw"
e2e_check "row after Del" "DOC.TXT" "$(e2e_row "$row")"
# Home, Ins, a letter inserted; then End and Backspace.
e2e_key Home Insert
e2e_text_in "Z"
e2e_key End BSpace
e2e_wait_text "ZDOC.TX" 5 || e2e_abort "insert and Backspace not shown"
e2e_check "row after insert and Backspace" "ZDOC.TX" "$(e2e_row "$row")"
e2e_check "cursor at the end" "$row 8 1" "$(cursor_at "$row 8 1")"
# Esc erases it all; the real name follows.
e2e_key Escape
e2e_wait_gone "ZDOC.TX" 5 || e2e_abort "Esc did not erase"
e2e_check "row after Esc" "" "$(e2e_row "$row")"
e2e_type "DOC.TXT"
e2e_wait_text "1st half" 10 || e2e_abort "no second prompt"

# Second name: typed with an arrow round trip; Up and F1 change nothing.
e2e_text_in "PB.TXT"
e2e_key Home Right Insert
e2e_text_in "1"
e2e_key Up F1 End
e2e_key Enter
e2e_wait_text "2nd half" 10 || e2e_abort "no third prompt"

# Third name: Ctrl+Left goes back to the start of the last word, and typing
# there overwrites it.
row3=$(( $(e2e_row_of "2nd half") + 1 ))
e2e_text_in "P2.TXX"
e2e_wait_text "P2.TXX" 5 || e2e_abort "third name not shown"
e2e_key C-Left
e2e_check "Ctrl+Left to the start of the word" "$row3 4 1" "$(cursor_at "$row3 4 1")"
e2e_text_in "TXT"
e2e_wait_text "P2.TXT" 5 || e2e_abort "overwriting after Ctrl+Left not shown"
e2e_key Enter
e2e_wait_end 20 || e2e_abort "the cut did not end"
e2e_check "exit status" 0 "$(e2e_status)"
e2e_check "part one under the edited name" "yes" "$([[ -f "$E2E_DRIVE/splarn/P1B.TXT" ]] && echo yes)"
e2e_check "part two" "yes" "$([[ -f "$E2E_DRIVE/splarn/P2.TXT" ]] && echo yes)"
e2e_check_terminal_restored
e2e_finish
