#!/usr/bin/env bash
# Host names in a terminal: a cut and a rebuild of a document with a long
# host name, reached by its alias, and of one with accented letters typed as
# UTF-8; the part files and the rebuilt files byte for byte, the host names
# they take (valid UTF-8), nothing on standard error.  Then the diagnostic
# after a report in the terminal: the screen as before, the lines below the
# prompt.
BIN="$1"
source "$(dirname "$0")/lib.sh"

S="$E2E_DRIVE/splarn"
e2e_lines 1 5 > "$S/annual-report-2026.txt"
e2e_lines 1 4 > "$S/résumé.txt"
sums="$(cd "$S" && md5sum annual-report-2026.txt résumé.txt)"

cut_and_rebuild() {  # name typed, part one, part two, rebuilt
  e2e_start_shell
  e2e_run "'$BIN' 2> '$E2E_WORK/err'"
  e2e_wait_text "Enter the full path" || e2e_abort "no first prompt ($1)"
  e2e_type "$1"
  e2e_wait_text "1st half" || e2e_abort "no second prompt ($1)"
  e2e_type "$2"
  e2e_wait_text "2nd half" || e2e_abort "no third prompt ($1)"
  e2e_type "$3"
  e2e_wait_end 20 || e2e_abort "the cut of $1 did not end"
  e2e_check "$1: cut exit status" 0 "$(e2e_status)"
  e2e_check "$1: nothing on standard error" "" "$(cat "$E2E_WORK/err")"
  e2e_start_shell
  e2e_run "'$BIN' /r 2> '$E2E_WORK/err'"
  e2e_wait_text "1st half of the DOC" || e2e_abort "no first rebuild prompt ($1)"
  e2e_type "$2"
  e2e_wait_text "2nd half of the DOC" || e2e_abort "no second rebuild prompt ($1)"
  e2e_type "$3"
  e2e_wait_text "rebuilt DOC" || e2e_abort "no third rebuild prompt ($1)"
  e2e_type "$4"
  e2e_wait_end 20 || e2e_abort "the rebuild into $4 did not end"
  e2e_check "$1: rebuild exit status" 0 "$(e2e_status)"
  e2e_check "$1: nothing on standard error after the rebuild" "" "$(cat "$E2E_WORK/err")"
}

# The long name through its alias; the rebuild writes the parts back into
# the long-named file through the same alias.
cut_and_rebuild "annual~1.txt" "P1.TXT" "P2.TXT" "ANNUAL~1.TXT"
e2e_header > "$E2E_WORK/want1"; e2e_lines 1 2 >> "$E2E_WORK/want1"
e2e_header > "$E2E_WORK/want2"; e2e_lines 3 5 >> "$E2E_WORK/want2"
e2e_check_file "alias: part one" "$E2E_WORK/want1" "$S/P1.TXT"
e2e_check_file "alias: part two" "$E2E_WORK/want2" "$S/P2.TXT"
{ e2e_header; e2e_lines 1 5; } > "$E2E_WORK/want_annual"
e2e_check_file "alias: the rebuild replaced the long-named file" "$E2E_WORK/want_annual" "$S/annual-report-2026.txt"
e2e_check "alias: no file of the alias's name" "" "$(cd "$S" && ls | grep -i '~')"

# Accented letters typed in UTF-8: the host files are found and made with
# their UTF-8 names, upper case finding lower.
cut_and_rebuild "RÉSUMÉ.TXT" "partie1.txt" "partie2.txt" "résumé2.txt"
e2e_header > "$E2E_WORK/want1"; e2e_lines 1 2 >> "$E2E_WORK/want1"
e2e_header > "$E2E_WORK/want2"; e2e_lines 3 4 >> "$E2E_WORK/want2"
e2e_check_file "UTF-8: part one" "$E2E_WORK/want1" "$S/partie1.txt"
e2e_check_file "UTF-8: part two" "$E2E_WORK/want2" "$S/partie2.txt"
{ e2e_header; e2e_lines 1 4; } > "$E2E_WORK/want_resume"
e2e_check_file "UTF-8: the rebuilt file" "$E2E_WORK/want_resume" "$S/résumé2.txt"
e2e_check "UTF-8: every host name is valid UTF-8" "" "$(cd "$S" && ls | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || echo invalid)"
e2e_check "UTF-8: the source unchanged" "$(grep résumé <<<"$sums")" "$(cd "$S" && md5sum résumé.txt)"

# The long name typed as such: "Bad file name" on the screen as before,
# then, below the prompt once the terminal is back, the rule and the alias.
e2e_start_shell
e2e_run "'$BIN'"
e2e_wait_text "Enter the full path" || e2e_abort "no first prompt (long name)"
e2e_type "annual-report-2026.txt"
e2e_wait_text "1st half" || e2e_abort "no second prompt (long name)"
e2e_type "P1.TXT"
e2e_wait_text "2nd half" || e2e_abort "no third prompt (long name)"
e2e_type "P2.TXT"
e2e_wait_text "Hit any key to return to system" || e2e_abort "no exit prompt (long name)"
r="$(e2e_row_of "Bad file name")"
e2e_check "long name: the report" "Bad file name in line 75 of module SPLARN   at address 1F4A:" \
  "$(e2e_row "$r" | cut -c1-60)"
e2e_check "long name: nothing below the prompt yet" "" "$(e2e_text | grep -F 'splarn:')"
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key x
e2e_wait_end || e2e_abort "the prompt did not end (long name)"
e2e_check "long name: exit status" 64 "$(e2e_status)"
joined="$(e2e_tmux capture-pane -p -J -t e2e | sed 's/ *$//' | sed -n '/^Hit any key to return to system$/,$p' | sed '/^$/d')"
e2e_check "long name: the rule, then the alias, then the shell" \
  "Hit any key to return to system
splarn: Bad file name (64): \"annual-report-2026.txt\" is no DOS file name: up to 8 characters, optionally a period and up to 3 more, in each part of the path, without \" + , : ; < = > [ ] | and no * or ? in the last
splarn: the host file ~/splarn/annual-report-2026.txt answers to ANNUAL~1.TXT: type that name instead
\$" "$(head -4 <<<"$joined")"
e2e_check_terminal_restored "after the diagnostic"

e2e_finish
