#!/usr/bin/env bash
# The typed rebuild (/R) drawn by the same program in six terminals: tmux
# with TERM xterm-256color and screen, each in the 16 colours and in 24-bit
# colour, and libvterm in both colour forms.  With the last name typed, at
# "Complete!" and after the farewell every screen must be the same, cell for
# cell, character, colours and blink.
source "$(dirname "$0")/lib.sh"

t="$E2E_WORK/template"
mkdir -p "$t/splarn"
{ e2e_header; e2e_lines 1 4; } > "$t/splarn/P1.TXT"
{ e2e_header; e2e_lines 5 9; } > "$t/splarn/P2.TXT"
cat > "$E2E_WORK/keys" <<'KEYS'
wait 1st half of the DOC
send P1.TXT\r
wait 2nd half of the DOC
send P2.TXT\r
wait rebuilt DOC
send OUT.TXT
wait OUT.TXT
quiet 200
snap typed
send \r
wait Complete!
quiet 300
snap done
KEYS

e2e_run_screens rebuild "'$E2E_BIN' /r; echo EXIT=\$?" "$E2E_WORK/keys" "$t"
s="$E2E_WORK/screens/rebuild"
e2e_check "typed: the third prompt on row 15" "Enter the filename for the rebuilt DOC:" "$(e2e_canon_row "$s/tmux-xterm.typed" 15)"
e2e_check "done: Complete! on row 11" "Complete!" "$(e2e_canon_row "$s/tmux-xterm.done" 11)"
e2e_check_farewell "$s/tmux-xterm.end" "EXIT=0"
e2e_check_file "rebuilt file written" /dev/stdin "$s/tmux-xterm.drive/splarn/OUT.TXT" < <(e2e_header; e2e_lines 1 9)
e2e_check_screens_agree rebuild typed done
e2e_finish
