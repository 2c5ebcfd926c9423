#!/usr/bin/env bash
# Control sequences that reach the keyboard and are no keys (a terminal's
# report, a key the decoder does not know; strings such as a terminal's
# colour report, up to their BEL or ESC \) are dropped whole, however long:
# nothing of them is typed into the name being entered, and the keys after
# them are.
source "$(dirname "$0")/lib.sh"

# The entry rows 12 to 15 joined, trailing blanks removed.
entry_text() { e2e_text | sed -n '12,15p' | tr -d '\n' | sed 's/ *$//'; }

e2e_start_shell
e2e_run "'$E2E_BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
before="$(entry_text)"
long_csi=$'\e['"$(printf '1%.0s' {1..60})"'~'
long_private=$'\e[?'"$(printf '9;%.0s' {1..100})"'1$y'
osc_bel=$'\e]2;'"$(printf 'title %.0s' {1..20})"$'\a'
osc_st=$'\e]11;rgb:0000/0000/0000\e\\'
e2e_text_in "A${long_csi}B${long_private}C${osc_bel}D${osc_st}E"
e2e_wait_text "${before}ABCDE" 5 >/dev/null 2>&1
e2e_check "the long sequences and strings left nothing typed" "${before}ABCDE" "$(entry_text)"
e2e_key C-c
e2e_wait_text "Hit any key" 10 || e2e_abort "no exit prompt after Ctrl+C"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key x
e2e_wait_end 10 || e2e_abort "the run did not end"
e2e_check "exit status after the break" 130 "$(e2e_status)"
e2e_finish
