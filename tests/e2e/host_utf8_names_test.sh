#!/usr/bin/env bash
# Names written in UTF-8, read from redirected standard input and from a
# parameter file, reach the same host files as the same names typed in the
# terminal: an accented name in lower and in upper case finds its document
# and makes its part file under the same host name each way.  A name with a
# character outside code page 437, or one that is not UTF-8, is taken byte
# for byte (each byte its code page 437 glyph toward the host), from
# standard input and from the parameter file alike; typed, the character
# code page 437 lacks is dropped by the keyboard.
BIN="$1"
source "$(dirname "$0")/lib.sh"

# Each run has a drive of its own, with the program's directory holding
# the document rés1.txt, so that the runs without a terminal go side by
# side.
RUNS=0
new_drive() {
  RUNS=$((RUNS + 1))
  drive="$E2E_WORK/run$RUNS"
  mkdir -p "$drive/splarn"
  e2e_lines 1 3 > "$drive/splarn/rés1.txt"
}

# The host files a cut made on drive $1: every file but the document and
# part two.
made_files() { (cd "$1/splarn" && ls | grep -v -x -e 'rés1.txt' -e 'P2.TXT' -e 'Splarn.cfg' | sort | tr '\n' '|'); }

# A cut with the names typed in the terminal; waits for its end.
typed() {  # source, part one
  new_drive
  e2e_start_shell LANG=C.UTF-8 "HOME=$drive" "SPLARN_DRIVE_C=$drive"
  e2e_run "'$BIN' 2> '$drive/err'"
  e2e_wait_text "Enter the full path" || e2e_abort "no first prompt ($2)"
  e2e_type "$1"
  e2e_wait_text "1st half" || e2e_abort "no second prompt ($2)"
  e2e_type "$2"
  e2e_wait_text "2nd half" || e2e_abort "no third prompt ($2)"
  e2e_type "P2.TXT"
  e2e_wait_end 20 || e2e_abort "the typed cut into $2 did not end"
  e2e_status > "$drive/status"
}

# A cut with the names from standard input or Splarn.cfg, in the
# background.
from_input() {  # source, part one
  new_drive
  (printf '%s\r%s\rP2.TXT\r' "$1" "$2" |
     env HOME="$drive" SPLARN_DRIVE_C="$drive" "$BIN" >/dev/null 2>"$drive/err"
   echo $? > "$drive/status") &
}
from_file() {  # source, part one
  new_drive
  printf '%s,%s,P2.TXT\r\n' "$1" "$2" > "$drive/splarn/Splarn.cfg"
  (env HOME="$drive" SPLARN_DRIVE_C="$drive" "$BIN" /cfg </dev/null >/dev/null 2>"$drive/err"
   echo $? > "$drive/status") &
}

# Every run: the way, the names, the host file its part one must be.
: > "$E2E_WORK/runs"
run() {  # way, source, part one, the part file's host name
  "$1" "$2" "$3"
  printf '%s|%s|%s|%s|%s\n' "$drive" "$1" "$2" "$3" "$4" >> "$E2E_WORK/runs"
}

# The same names each way: lower and upper case, and mixed.
for way in typed from_input from_file; do
  run "$way" "rés1.txt" "été1.txt" "été1.txt"
  run "$way" "RÉS1.TXT" "ÉTÉ2.TXT" "ÉTÉ2.TXT"
  run "$way" "Rés1.Txt" "Été3.Txt" "Été3.Txt"
done
# Byte for byte: ā (C4 81) is ─ü, the invalid E9 is Θ.  Typed, the
# keyboard drops the ā.
for way in from_input from_file; do
  run "$way" "rés1.txt" $'\xc4\x81.txt' "─ü.txt"
  run "$way" "rés1.txt" $'r\xe9s4.txt' "rΘs4.txt"
done
run typed "rés1.txt" "ā5.txt" "5.txt"
wait

while IFS='|' read -r drive way source part made; do
  what="$way $source, $(printf '%q' "$part")"
  e2e_check "$what: exit status" 0 "$(cat "$drive/status")"
  e2e_check "$what: nothing on standard error" "" "$(cat "$drive/err")"
  e2e_check "$what: the part file made" "$made|" "$(made_files "$drive")"
done < "$E2E_WORK/runs"

e2e_finish
