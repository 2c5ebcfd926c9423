#!/usr/bin/env bash
# The program's own terminal named as a file (drive Z: mapped to /dev): by
# /dev/tty and by the pane's own device it is the console, CON.  As the
# cut's source its lines are keys typed through the keyboard, counted as
# they come, and Ctrl+C breaks the count: "*Break*", status 130, the
# terminal as it was.  (Read as a file, the keys went to the channel's
# reads and to the keyboard thread by turns, and Ctrl+C was never heard.)
BIN="$1"
source "$(dirname "$0")/lib.sh"

for which in tty pts; do
  e2e_start_shell SPLARN_DRIVE_Z=/dev
  if [[ "$which" == tty ]]; then
    source_name='Z:\TTY'
  else
    pane_tty="$(e2e_tmux display-message -p -t e2e '#{pane_tty}')"
    [[ "$pane_tty" == /dev/pts/* ]] || e2e_abort "the pane's terminal is $pane_tty"
    source_name="Z:\\PTS\\${pane_tty#/dev/pts/}"
  fi
  e2e_run "'$BIN' 2> '$E2E_WORK/err'"
  e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt ($which)"
  e2e_type "$source_name"
  e2e_wait_text "1st half" 10 || e2e_abort "no second prompt ($which)"
  e2e_type "P1.TXT"
  e2e_wait_text "2nd half" 10 || e2e_abort "no third prompt ($which)"
  e2e_type "P2.TXT"
  e2e_wait_text "Lines Counted:" 10 || e2e_abort "no count ($which)"
  # Three lines typed; the third is counted once the key after it comes.
  e2e_type "one"
  e2e_type "two"
  e2e_type "three"
  e2e_text_in "x"
  e2e_wait_text "Lines Counted:  3" 10 || e2e_abort "the typed lines were not counted ($which)"
  e2e_key C-c
  e2e_wait_text "Hit any key to return to system" 10 || e2e_abort "Ctrl+C was not heard in the count ($which)"
  e2e_check "$which: *Break*" yes "$(e2e_text | grep -qF '*Break*' && echo yes)"
  e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key ($which)"
  e2e_key x
  e2e_wait_end || e2e_abort "the run did not end ($which)"
  e2e_check "$which: exit status" 130 "$(e2e_status)"
  e2e_check "$which: nothing on standard error" "" "$(cat "$E2E_WORK/err")"
  e2e_check "$which: no part file" "" "$(ls "$E2E_DRIVE/splarn")"
  e2e_check_terminal_restored "after the break of a count of the terminal ($which)"
done

e2e_finish
