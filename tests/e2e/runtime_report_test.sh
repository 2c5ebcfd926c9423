#!/usr/bin/env bash
# The run-time error report in a terminal: with c:\splarn missing, the
# report under the title panel, one empty line, the prompt, a key (Ctrl+C
# too), the
# diagnostic on standard error once the terminal is given back (below the
# prompt, never inside the screen), the shell on the next line; exit status
# 76 ("Path not found") and the terminal as it was.  With standard output
# redirected: the report in the file, no prompt, the same two lines on
# standard error.
BIN="$1"
source "$(dirname "$0")/lib.sh"

rm -rf "$E2E_DRIVE/splarn"

e2e_start_shell
e2e_run "'$BIN'"
e2e_wait_text "Hit any key to return to system" 10 || e2e_abort "no prompt"
r="$(e2e_row_of "Path not found")"
report="$(e2e_row "$r")"
e2e_check "report text" "Path not found in line No line number in module SPLARN   at address 1F4A:" "${report:0:73}"
e2e_check "report address is hex" "yes" "$([[ "${report:73}" =~ ^[0-9A-F]{4}$ ]] && echo yes)"
e2e_check "report below the title panel" 1 "$(( r >= 10 ))"
e2e_check "empty line after the report" "" "$(e2e_row $((r + 1)))"
e2e_check "prompt on the line after" "Hit any key to return to system" "$(e2e_row $((r + 2)))"
e2e_wait_key_wait || e2e_abort "the prompt does not wait for a key"
e2e_check "still waiting for a key" "" "$(e2e_status)"
e2e_key x
e2e_wait_end || e2e_abort "the prompt did not end on a key"
e2e_check "exit status" 76 "$(e2e_status)"
e2e_check "the key was not echoed" "" "$(e2e_row $((r + 2)) | sed 's/Hit any key to return to system//')"
# The diagnostic may be wider than the terminal: read the rows joined.
diag="$(e2e_tmux capture-pane -p -J -t e2e | sed 's/ *$//' | sed -n '/^Hit any key to return to system$/,$p')"
want_diag="Hit any key to return to system
splarn: Path not found (76): the program's directory c:\splarn is the host directory ~/splarn, which does not exist
splarn: create it with: mkdir -p ~/splarn
$"
e2e_check "the diagnostic below the prompt, then the shell" "$want_diag" "$(printf '%s\n' "$diag" | sed '/^$/d' | head -4)"
e2e_check_terminal_restored "after the report"

# Ctrl+C at the prompt ends it like any key; the status stays the report's.
e2e_run "'$BIN' 2> /dev/null"
e2e_wait_text "Hit any key to return to system" 10 || e2e_abort "no prompt"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key C-c
e2e_wait_end || e2e_abort "Ctrl+C did not end the prompt"
e2e_check "Ctrl+C at the prompt: the report's status" 76 "$(e2e_status)"
e2e_check_terminal_restored "after Ctrl+C at the prompt"

# Redirected standard output: the report is the file's last line, and the
# program ends without waiting.
e2e_run "'$BIN' > $E2E_WORK/out.txt 2> $E2E_WORK/err.txt"
e2e_wait_end 10 || e2e_abort "a redirected run waited"
e2e_check "redirected: the diagnostic on standard error" "$(printf '%s\n' "$want_diag" | sed -n 2,3p)" \
  "$(cat "$E2E_WORK/err.txt")"
e2e_check "redirected: exit status" 76 "$(e2e_status)"
e2e_check "redirected: report at the end of the file" \
  "$(printf '\r\nPath not found in line No line number in module SPLARN   at address 1F4A:')" \
  "$(tail -c 81 "$E2E_WORK/out.txt" | head -c 75)"
e2e_check "redirected: file ends with CR LF" "0d0a" "$(tail -c 2 "$E2E_WORK/out.txt" | od -An -tx1 | tr -d ' \n')"
e2e_check "redirected: no prompt in the file" "" "$(grep -a 'Hit any key' "$E2E_WORK/out.txt")"
e2e_check_terminal_restored "after a redirected run"

# The start-up checks: NO87's text is the redirected output's first line;
# an operating system older than 2.10 gets its one-line report, no title
# panel and no prompt; one older than 2 ends silently.  Both are a refused start: exit status 1.
e2e_run "env NO87='  software maths' '$BIN' > $E2E_WORK/no87.txt"
e2e_wait_end 10 || e2e_abort "the NO87 run waited"
e2e_check "NO87: its text is the first line" "software maths" "$(head -1 "$E2E_WORK/no87.txt" | tr -d '\r')"
e2e_start_shell
e2e_run "env SPLARN_DOS_VERSION=2.0 '$BIN'"
e2e_wait_end 10 || e2e_abort "the old-version run waited"
e2e_check "DOS 2.0: exit status" 1 "$(e2e_status)"
e2e_check "DOS 2.0: the report on a line of its own" "Requires DOS 2.10 or later" \
  "$(e2e_row "$(e2e_row_of "Requires DOS")")"
e2e_check "DOS 2.0: no title panel, no prompt" "" "$(e2e_text | grep -F -e 'VERSION 1.0' -e 'Hit any key')"
e2e_check_terminal_restored "after the version report"
e2e_run "env SPLARN_DOS_VERSION=1.0 '$BIN' > $E2E_WORK/v1.txt 2> $E2E_WORK/v1.err"
e2e_wait_end 10 || e2e_abort "the DOS 1 run waited"
e2e_check "DOS 1.0: why, on standard error" \
  "splarn: the operating-system version 1.00 (SPLARN_DOS_VERSION) is refused: SPLARN needs 2.10 or later" \
  "$(cat "$E2E_WORK/v1.err")"
e2e_check "DOS 1.0: exit status" 1 "$(e2e_status)"
e2e_check "DOS 1.0: nothing written" 0 "$(wc -c < "$E2E_WORK/v1.txt")"

e2e_finish
