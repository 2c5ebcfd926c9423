#!/usr/bin/env bash
# The cut from Splarn.cfg drawn by the same program in six terminals: tmux
# with TERM xterm-256color and screen, each in the 16 colours and in 24-bit
# colour, and libvterm in both colour forms.  At "Lines per new file:", at
# "Complete!" and after the farewell every screen must be the same, cell for
# cell, character, colours and blink.
source "$(dirname "$0")/lib.sh"

t="$E2E_WORK/template"
mkdir -p "$t/splarn"
e2e_lines 1 7 > "$t/splarn/SRC.TXT"
printf 'SRC.TXT\r\nA.PRT\r\nB.PRT\r\n' > "$t/splarn/Splarn.cfg"
cat > "$E2E_WORK/keys" <<'KEYS'
wait Lines per new file:
quiet 300
snap half
wait Complete!
quiet 300
snap done
KEYS

e2e_run_screens cut_cfg "'$E2E_BIN' /cfg; echo EXIT=\$?" "$E2E_WORK/keys" "$t"
s="$E2E_WORK/screens/cut_cfg"
e2e_check "half: the count" "Lines Counted:  7" "$(e2e_canon_row "$s/tmux-xterm.half" 12)"
e2e_check "half: the half" "Lines per new file:  3.5" "$(e2e_canon_row "$s/tmux-xterm.half" 13)"
e2e_check "done: Complete! on row 10" "Complete!" "$(e2e_canon_row "$s/tmux-xterm.done" 10)"
e2e_check_farewell "$s/tmux-xterm.end" "EXIT=0"
e2e_check_screens_agree cut_cfg half done
e2e_finish
