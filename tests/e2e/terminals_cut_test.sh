#!/usr/bin/env bash
# The typed cut drawn by the same program in six terminals: tmux with TERM
# xterm-256color and screen, each in the 16 colours and in 24-bit colour,
# and libvterm in both colour forms.  With the third name typed, at "Lines
# per new file:", at "Complete!" and after the farewell every screen must be
# the same, cell for cell, character, colours and blink.
source "$(dirname "$0")/lib.sh"

t="$E2E_WORK/template"
mkdir -p "$t/splarn"
e2e_lines 1 7 > "$t/splarn/SRC.TXT"
cat > "$E2E_WORK/keys" <<'KEYS'
wait Enter the full path
send SRC.TXT\r
wait 1st half
send P1.TXT\r
wait 2nd half
send P2.TXT
wait P2.TXT
quiet 200
snap typed
send \r
wait Lines per new file:
quiet 300
snap half
wait Complete!
quiet 300
snap done
KEYS

e2e_run_screens cut "'$E2E_BIN'; echo EXIT=\$?" "$E2E_WORK/keys" "$t"
s="$E2E_WORK/screens/cut"
e2e_check "typed: the third name on row 16" "P2.TXT" "$(e2e_canon_row "$s/tmux-xterm.typed" 16)"
e2e_check "typed: the first name on row 12" "SRC.TXT" "$(e2e_canon_row "$s/tmux-xterm.typed" 12)"
e2e_check "half: the half" "Lines per new file:  3.5" "$(e2e_canon_row "$s/tmux-xterm.half" 13)"
e2e_check "done: Complete! on row 10" "Complete!" "$(e2e_canon_row "$s/tmux-xterm.done" 10)"
e2e_check_farewell "$s/tmux-xterm.end" "EXIT=0"
e2e_check_file "part one written" /dev/stdin "$s/tmux-xterm.drive/splarn/P1.TXT" < <(e2e_header; e2e_lines 1 4)
e2e_check_screens_agree cut typed half done
e2e_finish
