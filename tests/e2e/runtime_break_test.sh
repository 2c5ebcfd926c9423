#!/usr/bin/env bash
# Ctrl+C while the program waits for a key (the first name of the
# interactive cut): "*Break*" where the cursor stood, the prompt on the next
# line, a key (Ctrl+C and SIGINT too: the run has ended), exit status 130
# and the terminal as it was.  The same once the
# entry has text in it, while names come from a pipe that brings nothing,
# and with Ctrl+C while the program holds in a pause.
BIN="$1"
BUILD="$2"
source "$(dirname "$0")/lib.sh"

e2e_start_shell
e2e_run "'$BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
prompt_row="$(e2e_row_of "Enter the full path")"
e2e_key C-c
e2e_wait_text "Hit any key to return to system" 10 || e2e_abort "no exit prompt after Ctrl+C"
b="$(e2e_row_of "*Break*")"
e2e_check "*Break* at the entry's cursor, the row under the question" \
  "$((prompt_row + 1)):*Break*" "$b:$(e2e_row "$b")"
e2e_check "prompt on the line below" "Hit any key to return to system" "$(e2e_row $((b + 1)))"
e2e_check "no report" "" "$(e2e_text | grep -F ' at address ')"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
# The run has ended: Ctrl+C at the prompt is a key like any other.
e2e_key C-c
e2e_wait_end || e2e_abort "Ctrl+C did not end the prompt"
e2e_check "exit status" 130 "$(e2e_status)"
e2e_check_terminal_restored "after a break in line entry"

# Text typed before the break stays where it is; "*Break*" follows it.
e2e_run "'$BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
e2e_text_in "DOC"
e2e_wait_text "DOC" 5 || e2e_abort "typed text not shown"
e2e_key C-c
e2e_wait_text "Hit any key to return to system" 10 || e2e_abort "no exit prompt"
e2e_check "*Break* after the typed text" "DOC*Break*" "$(e2e_row "$(e2e_row_of "*Break*")")"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
# And so is SIGINT.
kill -INT "$(e2e_pid)"
e2e_wait_end || e2e_abort "SIGINT did not end the prompt"
e2e_check "exit status after typed text" 130 "$(e2e_status)"

# Names read from a pipe that brings nothing, the keys from the terminal:
# Ctrl+C still breaks while the program waits for the pipe.  With standard
# input redirected there is no prompt after "*Break*".
e2e_start_shell
e2e_run "'$BIN' < <(sleep 30)"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt with a pipe"
e2e_key C-c
e2e_wait_end 10 || e2e_abort "Ctrl+C while reading a pipe did not end the run"
e2e_check "pipe: *Break* written" yes "$(e2e_text | grep -qF '*Break*' && echo yes)"
e2e_check "pipe: no prompt" "" "$(e2e_text | grep -F 'Hit any key')"
e2e_check "pipe: exit status" 130 "$(e2e_status)"
e2e_check_terminal_restored "after a break while reading a pipe"

e2e_start_shell
e2e_run "'$BUILD/flows/print_flow' 400"
e2e_wait_text "statement 3" 10 || e2e_abort "print_flow did not print"
e2e_key C-s
held="$(e2e_wait_held 10)" || e2e_abort "Ctrl+S did not hold the program"
e2e_key C-c
e2e_check "Ctrl+C while paused resumes" "yes" "$(e2e_wait_beyond "$held" 10 && echo yes)"
e2e_check "and does not break" "" "$(e2e_text | grep -F '*Break*')"
e2e_key C-c
e2e_wait_text "Hit any key to return to system" 10 || e2e_abort "the second Ctrl+C did not break"
b="$(e2e_row_of "*Break*")"
e2e_check "*Break* at the start of a new line" "*Break*" "$(e2e_row "$b")"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key x
e2e_wait_end || e2e_abort "the prompt did not end"
e2e_check "exit status after the break" 130 "$(e2e_status)"
e2e_check_terminal_restored "after a break while counting"

e2e_finish
