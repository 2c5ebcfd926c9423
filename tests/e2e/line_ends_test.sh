#!/usr/bin/env bash
# SPLARN_LINE_ENDS=LF in a terminal: a Linux document cut with typed names
# shows the screens of its CR LF twin cut under the program's own rules;
# names from a redirected file and both parameter files with Linux line
# ends; the rebuild gives back the document after the header; a refused
# value and a names file without CRs, each with its line on standard error
# and the terminal as it was.
BIN="$1"
source "$(dirname "$0")/lib.sh"

S="$E2E_DRIVE/splarn"
lf_header() {
  local sep
  sep="$(printf '=%.0s' {1..80})"
  printf '%s\n%s\n%s\n\n' "$sep" "SPLARN 1.0 part file - the rebuild drops these first four lines" "$sep"
}
printf 'one\ntwo\r\nthree\n\x1A four\nfive\rsix\nseven' > "$S/doc.txt"
printf 'one\r\ntwo\r\nthree\r\n\x1A four\r\nfive\rsix\r\nseven' > "$S/dup.txt"
{ lf_header; printf 'one\ntwo\r\nthree\n'; } > "$E2E_WORK/want1"
{ lf_header; printf '\x1A four\nfive\rsix\nseven'; } > "$E2E_WORK/want2"
{ lf_header; cat "$S/doc.txt"; } > "$E2E_WORK/want_rebuilt"

# --- Typed names, the document and its twin: the same screens.  The twin
# holds a lone CR and a 1Ah, so it too is cut with Linux line ends; its
# line ends are all CR LF.
cut_typed() {  # document, part one, part two, capture prefix
  e2e_start_shell
  e2e_run "env SPLARN_LINE_ENDS=LF '$BIN'"
  e2e_wait_text "Enter the full path" || e2e_abort "$4: no first prompt"
  e2e_type "$1"
  e2e_wait_text "1st half" || e2e_abort "$4: no second prompt"
  e2e_type "$2"
  e2e_wait_text "2nd half" || e2e_abort "$4: no third prompt"
  e2e_type "$3"
  e2e_wait_text "Lines per new file:" || e2e_abort "$4: no half shown"
  e2e_canon > "$E2E_WORK/$4.half"
  e2e_wait_text "Complete!" || e2e_abort "$4: no Complete!"
  e2e_wait_end 20 || e2e_abort "$4: the run did not end"
  e2e_wait_prompt_row 5 || e2e_abort "$4: no shell prompt after the farewell"
  e2e_canon > "$E2E_WORK/$4.farewell"
  e2e_check "$4: exit status" 0 "$(e2e_status)"
  e2e_check_terminal_restored "$4"
}
cut_typed doc.txt p1.txt p2.txt doc
e2e_check "count and half" "Lines Counted:  6|Lines per new file:  3" \
  "$(e2e_canon_row "$E2E_WORK/doc.half" 12)|$(e2e_canon_row "$E2E_WORK/doc.half" 13)"
e2e_check_file "part one" "$E2E_WORK/want1" "$S/p1.txt"
e2e_check_file "part two" "$E2E_WORK/want2" "$S/p2.txt"
# Only the typed names differ: same length, so the screens compare whole.
cut_typed dup.txt q1.txt q2.txt twin
sed 's/dup\.txt/doc.txt/g; s/q1\.txt/p1.txt/g; s/q2\.txt/p2.txt/g' "$E2E_WORK/twin.half" > "$E2E_WORK/twin.half.named"
e2e_check_screen "half screen as the twin's" "$E2E_WORK/doc.half" "$E2E_WORK/twin.half.named"
e2e_check_screen "farewell as the twin's" "$E2E_WORK/doc.farewell" "$E2E_WORK/twin.farewell"

# --- The same document with plain lines: the twin under the program's
# own rules.
printf 'alpha\nbeta\ngamma\n' > "$S/lines.txt"
printf 'alpha\r\nbeta\r\ngamma\r\n' > "$S/twins.txt"
cut_typed lines.txt r1.txt r2.txt plain
e2e_start_shell
e2e_run "'$BIN'"
e2e_wait_text "Enter the full path" || e2e_abort "crlf twin: no first prompt"
e2e_type "twins.txt"; e2e_wait_text "1st half" || e2e_abort "crlf twin: no second prompt"
e2e_type "s1.txt"; e2e_wait_text "2nd half" || e2e_abort "crlf twin: no third prompt"
e2e_type "s2.txt"
e2e_wait_text "Lines per new file:" || e2e_abort "crlf twin: no half shown"
e2e_canon | sed 's/twins\.txt/lines.txt/g; s/s1\.txt/r1.txt/g; s/s2\.txt/r2.txt/g' > "$E2E_WORK/plainrn.half"
e2e_wait_end 20 || e2e_abort "crlf twin: the run did not end"
e2e_check "crlf twin: no warning, no failure" 0 "$(e2e_status)"
e2e_check_screen "half screen as the CR LF twin's under the program's rules" "$E2E_WORK/plain.half" "$E2E_WORK/plainrn.half"

# --- Names from a redirected file with LF line ends, the screen in the
# terminal: the cut, then the rebuild.
printf 'doc.txt\nn1.txt\nn2.txt\n' > "$E2E_WORK/cut_names"
printf 'n1.txt\r\nn2.txt\r\nall.txt\r\n' > "$E2E_WORK/rebuild_names"
for mode in cut rebuild; do
  e2e_start_shell
  if [[ $mode == cut ]]; then
    e2e_run "env SPLARN_LINE_ENDS=LF '$BIN' < '$E2E_WORK/cut_names'"
  else
    e2e_run "env SPLARN_LINE_ENDS=LF '$BIN' /r < '$E2E_WORK/rebuild_names'"
  fi
  e2e_wait_end 20 || e2e_abort "redirected $mode: the run did not end"
  e2e_wait_prompt_row 5 || e2e_abort "redirected $mode: no shell prompt after the farewell"
  e2e_canon > "$E2E_WORK/r.$mode"
  e2e_check_farewell "$E2E_WORK/r.$mode"
  e2e_check "redirected $mode: exit status" 0 "$(e2e_status)"
  e2e_check_terminal_restored "redirected $mode"
done
e2e_check_file "redirected names: part one" "$E2E_WORK/want1" "$S/n1.txt"
e2e_check_file "redirected names: rebuilt" "$E2E_WORK/want_rebuilt" "$S/all.txt"

# --- Both parameter files with LF line ends.
printf 'doc.txt\nc1.txt\n  c2.txt\n' > "$S/Splarn.cfg"
printf 'c1.txt, c2.txt\ncfg.txt\n' > "$S/rebuild.cfg"
for tail in /cfg "/cfg /r"; do
  e2e_start_shell
  e2e_run "env SPLARN_LINE_ENDS=LF '$BIN' $tail"
  e2e_wait_end 20 || e2e_abort "$tail: the run did not end"
  e2e_wait_prompt_row 5 || e2e_abort "$tail: no shell prompt after the farewell"
  e2e_check "$tail: exit status" 0 "$(e2e_status)"
  e2e_check_terminal_restored "$tail"
done
e2e_check_file "Splarn.cfg: part two" "$E2E_WORK/want2" "$S/c2.txt"
e2e_check_file "rebuild.cfg: rebuilt" "$E2E_WORK/want_rebuilt" "$S/cfg.txt"

# --- A refused value: one line on standard error, status 1, the terminal
# untouched (nothing drawn: the pane keeps its prompt on row 1).
e2e_start_shell
e2e_run "env SPLARN_LINE_ENDS=lf '$BIN' 2> '$E2E_WORK/refused'"
e2e_wait_end 10 || e2e_abort "refused: the run did not end"
e2e_check "refused: exit status" 1 "$(e2e_status)"
e2e_check "refused: one line naming the variable" "1 yes" \
  "$(wc -l < "$E2E_WORK/refused") $(grep -q '^splarn: SPLARN_LINE_ENDS=lf is refused' "$E2E_WORK/refused" && echo yes)"
e2e_check "refused: nothing drawn" "" "$(e2e_text | grep -F 'VERSION 1.0')"
e2e_check_terminal_restored "refused"

# --- Names without CRs under the program's own rules: the run ends, and
# standard error says how names end.
e2e_start_shell
e2e_run "'$BIN' < '$E2E_WORK/cut_names' 2> '$E2E_WORK/no_cr'"
e2e_wait_end 20 || e2e_abort "no CRs: the run did not end"
e2e_check "no CRs: exit status" 62 "$(e2e_status)"
e2e_check "no CRs: the hint" "yes" \
  "$(grep -q "each name must end with a carriage return: printf 'a.txt.r" "$E2E_WORK/no_cr" &&
     grep -q 'SPLARN_LINE_ENDS=LF' "$E2E_WORK/no_cr" && echo yes)"
e2e_check_terminal_restored "no CRs"

e2e_finish
