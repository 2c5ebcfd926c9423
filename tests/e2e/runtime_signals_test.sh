#!/usr/bin/env bash
# SIGTERM and SIGHUP end the run at once through the normal end: no report,
# no prompt, exit status 128 plus the signal's number, and the terminal as
# it was found (line discipline, cursor shown, typed text echoes); SIGSEGV
# sent by kill the same way.  Tried while the program
# waits in line entry, while it counts, at the exit prompt, while it reads
# names from a pipe, and before the run while it waits for a terminal
# large enough.
BIN="$1"
BUILD="$2"
source "$(dirname "$0")/lib.sh"

# Sends SIG$1 to the program and waits for its end; prints "fast" when the
# run ended well before the signal handler's own 3 s fallback would end it.
signal_and_wait() {
  local t0 t1
  t0="$(date +%s%N)"
  kill -"$1" "$(e2e_pid)"
  e2e_wait_end 6 || return 1
  t1="$(date +%s%N)"
  (( (t1 - t0) / 1000000 < 1500 )) && echo fast || echo slow
}

e2e_start_shell
# SIGSEGV sent with kill is no fault: it ends the run as the others do, and
# the shell has no death by a signal to tell.
for sig in TERM HUP SEGV; do
  e2e_run "'$BIN'"
  e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt"
  speed="$(signal_and_wait "$sig")" || e2e_abort "SIG$sig in line entry did not end the run"
  e2e_check "SIG$sig in line entry: ended through the run's own end" fast "$speed"
  e2e_check "SIG$sig in line entry: exit status" "$((128 + $(kill -l "$sig")))" "$(e2e_status)"
  e2e_check "SIG$sig in line entry: no prompt" "" "$(e2e_text | grep -F 'Hit any key')"
  e2e_check "SIG$sig in line entry: no break" "" "$(e2e_text | grep -F '*Break*')"
  e2e_check "SIG$sig in line entry: not killed by it" "" "$(e2e_text | grep -E 'fault|core dumped|Hangup|Terminated')"
  e2e_check_terminal_restored "after SIG$sig in line entry"
done

e2e_run "'$BUILD/flows/print_flow' 400"
e2e_wait_text "statement 3" 10 || e2e_abort "print_flow did not print"
speed="$(signal_and_wait TERM)" || e2e_abort "SIGTERM while counting did not end the run"
e2e_check "SIGTERM while counting: ended at the next statement" fast "$speed"
e2e_check "SIGTERM while counting: exit status" 143 "$(e2e_status)"
e2e_check "SIGTERM while counting: no line entry reached" "" "$(e2e_text | grep -F 'typed?')"
e2e_check_terminal_restored "after SIGTERM while counting"

rm -rf "$E2E_DRIVE/splarn"
e2e_run "'$BIN'"
e2e_wait_text "Hit any key to return to system" 10 || e2e_abort "no exit prompt"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
speed="$(signal_and_wait TERM)" || e2e_abort "SIGTERM at the exit prompt did not end the run"
e2e_check "SIGTERM at the prompt: the wait ended" fast "$speed"
e2e_check "SIGTERM at the prompt: exit status: the report's, which ended the run" 76 "$(e2e_status)"
e2e_check_terminal_restored "after SIGTERM at the prompt"

# Names read from a pipe that brings nothing: the prompt is on the screen
# while the program waits for the pipe, and SIGTERM ends that wait too.
mkdir -p "$E2E_DRIVE/splarn"
e2e_start_shell
e2e_run "'$BIN' < <(sleep 30)"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no prompt while the pipe is empty"
speed="$(signal_and_wait TERM)" || e2e_abort "SIGTERM while reading a pipe did not end the run"
e2e_check "SIGTERM while reading a pipe: ended through the run's own end" fast "$speed"
e2e_check "SIGTERM while reading a pipe: exit status" 143 "$(e2e_status)"
e2e_check "SIGTERM while reading a pipe: no report" "" "$(e2e_text | grep -F ' at address ')"
e2e_check_terminal_restored "after SIGTERM while reading a pipe"

# Before the run starts: while the program waits for a terminal that is too
# small to be enlarged, either signal ends the wait with its own status,
# quietly (it did not give up), and the terminal put back.
for sig in TERM HUP; do
  e2e_start_shell
  e2e_tmux resize-window -t e2e -x 70 -y 20
  e2e_run "'$BIN' 2> $E2E_WORK/err.txt"
  e2e_wait_text "Please enlarge the window" 10 || e2e_abort "no too-small message"
  speed="$(signal_and_wait "$sig")" || e2e_abort "SIG$sig in the size wait did not end the run"
  e2e_check "SIG$sig in the size wait: ended by the wait itself" fast "$speed"
  e2e_check "SIG$sig in the size wait: exit status" "$((128 + $(kill -l "$sig")))" "$(e2e_status)"
  e2e_check "SIG$sig in the size wait: no giving up said" "" "$(cat "$E2E_WORK/err.txt")"
  e2e_check_terminal_restored "after SIG$sig in the size wait"
done

e2e_finish
