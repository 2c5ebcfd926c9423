#!/usr/bin/env bash
# The rebuild from rebuild.cfg (/CFG /R) drawn by the same program in six
# terminals: tmux with TERM xterm-256color and screen, each in the 16 colours
# and in 24-bit colour, and libvterm in both colour forms.  At "Complete!"
# and after the farewell every screen must be the same, cell for cell,
# character, colours and blink.
source "$(dirname "$0")/lib.sh"

t="$E2E_WORK/template"
mkdir -p "$t/splarn"
{ e2e_header; e2e_lines 1 4; } > "$t/splarn/P1.TXT"
{ e2e_header; e2e_lines 5 9; } > "$t/splarn/P2.TXT"
printf 'P1.TXT\r\nP2.TXT\r\nNEW.TXT\r\n' > "$t/splarn/rebuild.cfg"
cat > "$E2E_WORK/keys" <<'KEYS'
wait Complete!
quiet 300
snap done
KEYS

e2e_run_screens rebuild_cfg "'$E2E_BIN' /CFG /R; echo EXIT=\$?" "$E2E_WORK/keys" "$t"
s="$E2E_WORK/screens/rebuild_cfg"
e2e_check "done: Complete! on row 11" "Complete!" "$(e2e_canon_row "$s/tmux-xterm.done" 11)"
e2e_check "done: the logo" "a1" "$(e2e_colours "$s/tmux-xterm.done" 3 15 65)"
e2e_check_farewell "$s/tmux-xterm.end" "EXIT=0"
e2e_check_file "rebuilt file written" /dev/stdin "$s/tmux-xterm.drive/splarn/NEW.TXT" < <(e2e_header; e2e_lines 1 9)
e2e_check_screens_agree rebuild_cfg done
e2e_finish
