#!/usr/bin/env bash
# Ctrl+S (the pause combination) holds a program that prints at every
# statement: the screen stands still; a further key resumes it and is
# swallowed (it never reaches the line typed later); Ctrl+S again while
# paused does not resume.
BUILD="$2"
source "$(dirname "$0")/lib.sh"

# CPU time of the program so far, in clock ticks (user + system).
cpu() { awk '{ print $14 + $15 }' "/proc/$(e2e_pid)/stat"; }

e2e_start_shell
e2e_run "'$BUILD/flows/print_flow' 60"
e2e_wait_text "statement 3" 10 || e2e_abort "print_flow did not print"
e2e_key C-s
a="$(e2e_wait_held 10)" || e2e_abort "Ctrl+S did not hold the program"
# Held, the flow's thread sleeps in the keyboard's wait: seen there without
# a break for half a second (a dozen statements' time), on little CPU.
t0="$(cpu)"
e2e_wait_key_wait 5 50 || e2e_abort "the paused program does not sleep in its wait"
t1="$(cpu)"
b="$(e2e_last_statement)"
e2e_check "held while paused (0.5 s at 40 ms a statement)" "$a" "$b"
e2e_check "waiting, not spinning (under 5 ticks of CPU)" yes "$( (( t1 - t0 < 5 )) && echo yes)"

e2e_key C-s
e2e_wait_key_wait 5 20 || e2e_abort "after Ctrl+S again the program does not sleep in its wait"
e2e_check "Ctrl+S again does not resume" "$a" "$(e2e_last_statement)"
e2e_key z
e2e_check "a further key resumes" "yes" "$(e2e_wait_beyond "$a" 10 && echo yes)"
e2e_wait_text "typed? " 10 || e2e_abort "the count did not end"
e2e_type "ok"
e2e_wait_text "typed: " 5 || e2e_abort "no typed line"
e2e_check "the resuming key was swallowed" "typed: ok" "$(e2e_row "$(e2e_row_of "typed: ")")"
e2e_wait_end || e2e_abort "print_flow did not end"
e2e_check "exit status" 0 "$(e2e_status)"
e2e_check_terminal_restored "after a pause"

e2e_finish
