#!/usr/bin/env bash
# Line editing and the break report drawn by the same program in six
# terminals: tmux with TERM xterm-256color and screen, each in the 16 colours
# and in 24-bit colour, and libvterm in both colour forms.  A name typed past
# column 80 onto the next row, edited there (Backspace, Left, Ins, Home,
# Del), wiped with Esc, then Ctrl+C at the next prompt: every screen must be
# the same in every terminal, cell for cell.
source "$(dirname "$0")/lib.sh"

t="$E2E_WORK/template"
mkdir -p "$t/splarn"
e2e_lines 1 7 > "$t/splarn/SRC.TXT"
# Keys go in groups of ten, each once the last is shown: the keyboard
# buffer holds 15 keys.
chunks=(0123456789 abcdefghij ABCDEFGHIJ klmnopqrst KLMNOPQRST uvwxyzUVWX '!#%&()*+,-' 'YZyz;<=>?@' '[]^_{|}~01')
{
  echo "wait Enter the full path"
  for c in "${chunks[@]}"; do echo "send $c"; echo "wait $c"; done
  echo "quiet 300"
  echo "snap long"
  # Backspace three times, Left twice, Ins, "XY", Home, Del.
  echo 'send \x7f\x7f\x7f\e[D\e[D\e[2~XY\e[H\e[3~'
  echo "quiet 300"
  echo "snap edited"
  echo 'send \e'
  echo "quiet 300"
  echo "snap wiped"
  echo 'send SRC.TXT\r'
  echo "wait 1st half"
  echo 'send \x03'
  echo "wait Hit any key"
  echo "quiet 300"
  echo "snap report"
  echo "send x"
} > "$E2E_WORK/keys"

e2e_run_screens editing "'$E2E_BIN'; echo EXIT=\$?" "$E2E_WORK/keys" "$t"
s="$E2E_WORK/screens/editing"
all="$(printf '%s' "${chunks[@]}")"
e2e_check "long: row 12 full" "${all:0:80}" "$(e2e_canon_row "$s/tmux-xterm.long" 12)"
e2e_check "long: the rest on row 13" "${all:80}" "$(e2e_canon_row "$s/tmux-xterm.long" 13)"
edited="${all:1:84}XY${all:85:2}"
e2e_check "edited: row 12" "${edited:0:80}" "$(e2e_canon_row "$s/tmux-xterm.edited" 12)"
e2e_check "edited: row 13" "${edited:80}" "$(e2e_canon_row "$s/tmux-xterm.edited" 13)"
e2e_check "wiped: rows 12 and 13 blank" "" "$(e2e_canon_row "$s/tmux-xterm.wiped" 12)$(e2e_canon_row "$s/tmux-xterm.wiped" 13)"
e2e_check "report: break" "*Break*" "$(e2e_canon_row "$s/tmux-xterm.report" 14)"
e2e_check "report: prompt" "Hit any key to return to system" "$(e2e_canon_row "$s/tmux-xterm.report" 15)"
e2e_check "end: the shell goes on under the prompt, status 130 after the break" "EXIT=130" "$(e2e_canon_row "$s/tmux-xterm.end" 16)"
e2e_check_screens_agree editing long edited wiped report
e2e_finish
