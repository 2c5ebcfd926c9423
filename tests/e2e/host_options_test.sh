#!/usr/bin/env bash
# What the program takes from its host besides the command tail: --help,
# -h and --version as the sole argument (their text on standard output,
# status 0, the terminal and the drives untouched), every other first
# argument beginning with "-" refused (status 2), NO_COLOR (no colour
# codes, the panels still readable), and a terminal that cannot move its
# cursor (TERM=dumb: one line on standard error, status 1, the terminal
# unchanged).
source "$(dirname "$0")/lib.sh"

out="$E2E_WORK/out"

# Drive C points nowhere: a run that looked at the drives would fail.
e2e_start_shell SPLARN_DRIVE_C=/nonexistent/splarn-drive
for opt in --help -h --version; do
  e2e_type "printf '\\033[H\\033[2J'"
  e2e_wait_rows_blank_but_prompt 5 || e2e_abort "the pane was not cleared"
  e2e_run "'$E2E_BIN' $opt > '$out' 2> '$out.err'"
  e2e_wait_end 10 || e2e_abort "$opt did not end"
  e2e_check "$opt: exit status" 0 "$(e2e_status)"
  e2e_check "$opt: nothing on standard error" "" "$(cat "$out.err")"
  e2e_check "$opt: no terminal control on standard output" 0 "$(grep -c $'\033' "$out")"
  e2e_check_terminal_restored "$opt"
  # The shell's own lines are all the pane holds: nothing was drawn.
  e2e_check "$opt: the pane was not drawn on" "" "$(e2e_text | grep -F -e '═' -e 'Enter the')"
  case "$opt" in
    --version) e2e_check "--version text" "splarn 1.0" "$(cat "$out")" ;;
    *)
      e2e_check "$opt: usage line" "Usage: splarn [/CFG] [/R]" "$(head -1 "$out")"
      for word in "splarn /CFG /R" "Splarn.cfg" "rebuild.cfg" "~/splarn" "SPLARN_DRIVE_A" \
                  "SPLARN_CURRENT_DRIVE" "Ctrl+C" "Ctrl+S" "Ctrl+P" "Ctrl+Z" "man splarn"; do
        e2e_check "$opt: the text names $word" 1 "$(grep -cF -- "$word" "$out" | sed 's/^[1-9][0-9]*$/1/')"
      done ;;
  esac
done
cmp -s <("$E2E_BIN" --help) <("$E2E_BIN" -h) && r=same || r=differ
e2e_check "-h and --help print the same" same "$r"

# Any other first argument beginning with "-" is a Linux option the
# program does not have, and so are --help, -h and --version with more
# arguments: one line on standard error naming it and pointing to /R, /CFG
# and --help, status 2, nothing on standard output, the pane not drawn on
# and the terminal as it was.  Drive C still points nowhere.
e2e_start_shell SPLARN_DRIVE_C=/nonexistent/splarn-drive
while IFS='|' read -r args named; do
  e2e_type "printf '\\033[H\\033[2J'"
  e2e_wait_rows_blank_but_prompt 5 || e2e_abort "the pane was not cleared"
  e2e_run "'$E2E_BIN' $args > '$out' 2> '$out.err'"
  e2e_wait_end 10 || e2e_abort "$args did not end"
  e2e_check "$args: exit status" 2 "$(e2e_status)"
  e2e_check "$args: nothing on standard output" 0 "$(wc -c < "$out")"
  e2e_check "$args: one line on standard error" 1 "$(wc -l < "$out.err")"
  line="$(cat "$out.err")"
  e2e_check "$args: the line names it" yes "$([[ "$line" == "splarn: "*"$named"[\ \;]* ]] && echo yes)"
  for word in /R /CFG "splarn --help"; do
    e2e_check "$args: the line points to $word" 1 "$(grep -cF -- "$word" <<< "$line")"
  done
  e2e_check "$args: no control byte on standard error" 0 "$(tr -d '\n' < "$out.err" | LC_ALL=C grep -c '[[:cntrl:]]')"
  e2e_check_terminal_restored "$args"
  e2e_check "$args: the pane was not drawn on" "" "$(e2e_text | grep -F -e '═' -e 'Enter the')"
done <<'TABLE'
-r|-r
--rebuild|--rebuild
-V|-V
--bogus|--bogus
-|-
--|--
-h extra|-h
--help extra|--help
--version -r|--version
-r /R|-r
'-x y'|'-x y'
$'-\e]2;PWNED\a'|$'-\e]2;PWNED\a'
TABLE

# Switches that do not begin with "-" are the command tail as ever: /r is
# the interactive rebuild, /CFG /R the rebuild from rebuild.cfg (missing
# here: "File not found").
e2e_start_shell
e2e_run "'$E2E_BIN' /r"
e2e_wait_text "Enter the filename containing the 1st half" 10 || e2e_abort "/r did not start the rebuild"
e2e_key C-c
e2e_wait_text "Hit any key" 5 || e2e_abort "no exit prompt"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key q
e2e_wait_end 10 || e2e_abort "no end"
e2e_check "/r: the status of a break" 130 "$(e2e_status)"
e2e_run "'$E2E_BIN' /CFG /R 2> '$out.err'"
e2e_wait_text "Hit any key" 10 || e2e_abort "/CFG /R did not report"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key q
e2e_wait_end 10 || e2e_abort "no end"
e2e_check "/CFG /R: File not found" 53 "$(e2e_status)"
e2e_check "/CFG /R: the diagnostic names rebuild.cfg" 1 "$(grep -ci 'rebuild.cfg' "$out.err")"
e2e_check_terminal_restored "/CFG /R"

# NO_COLOR: no colour code in the capture (tmux writes 39 and 49, the
# default colours, itself); the title panel and the prompt
# readable.
e2e_start_shell NO_COLOR=1
e2e_run "'$E2E_BIN'"
e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt with NO_COLOR"
sgr="$(e2e_text_sgr)"
codes="$(grep -oE $'\033\\[[0-9;]*m' <<< "$sgr" | tr -d '\033[m' | tr ';' '\n' | sort -un | tr '\n' ' ')"
colour="$(tr ' ' '\n' <<< "$codes" | grep -E '^(3[0-8]|4[0-8]|9[0-7]|10[0-7])$' | tr '\n' ' ')"
e2e_check "NO_COLOR: no colour codes" "" "$colour"
e2e_check "NO_COLOR: the title's version line" "yes" "$(e2e_row 6 | grep -q 'VERSION 1.0' && echo yes)"
e2e_check "NO_COLOR: the prompt" "Enter the full path and file name of the file you wish to cut:" "$(e2e_row 11)"
e2e_key C-c
e2e_wait_text "Hit any key" 5 || e2e_abort "no exit prompt"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key q
e2e_wait_end 10 || e2e_abort "no end"
e2e_check_terminal_restored "NO_COLOR"

# TERM=dumb: refused before the terminal is touched.
e2e_start_shell TERM=dumb
e2e_run "'$E2E_BIN' 2> '$out.err'"
e2e_wait_end 10 || e2e_abort "TERM=dumb did not end"
e2e_check "TERM=dumb: exit status" 1 "$(e2e_status)"
e2e_check "TERM=dumb: one line on standard error" 1 "$(wc -l < "$out.err")"
e2e_check "TERM=dumb: it says why" 1 "$(grep -c 'needs a terminal that can move the cursor' "$out.err")"
e2e_check_terminal_restored "TERM=dumb"
e2e_check "TERM=dumb: the pane was not drawn on" "" "$(e2e_text | grep -F -e '═' -e 'Enter the')"
e2e_finish
