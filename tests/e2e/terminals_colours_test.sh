#!/usr/bin/env bash
# Every attribute byte and every glyph in six terminals: tmux with TERM
# xterm-256color and screen, each in the 16 colours and in 24-bit colour,
# and libvterm in both colour forms (flows/colour_chart).  Each screen must
# show the PC colours of every attribute, blinking where bit 7 is set, and
# the code page 437 glyph of every byte, and all must agree cell for cell.
source "$(dirname "$0")/lib.sh"

chart="$E2E_BUILD/flows/colour_chart"
[[ -x "$chart" ]] || e2e_abort "no $chart"
: > "$E2E_WORK/keys"
e2e_run_screens chart "'$chart'; echo EXIT=\$?" "$E2E_WORK/keys" ""

# The screen the chart must make, built from what each cell holds: rows 1
# to 8 the attributes, rows 10 to 17 the bytes (0 and 255 blank, the control
# bytes as their pictures, 127 the house, the rest as code page 437
# decodes them), "EXIT=0" on row 20 from the shell.
python3 - > "$E2E_WORK/want" <<'PY'
pictures = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")
rows = []
for bg in range(8):
    text, attrs = '', ''
    for fg in range(32):
        text += '0123456789abcdef'[fg % 16] + ('b' if fg >= 16 else '.')
        attrs += ('%x%x%d' % (fg % 16, bg, fg >= 16)) * 2
    rows.append((text, attrs))
rows.append(('', ''))
for r in range(8):
    text = ''
    for b in range(32 * r, 32 * r + 32):
        if b < 32:
            text += pictures[b]
        elif b == 127:
            text += '⌂'
        elif b == 255:
            text += ' '
        else:
            text += bytes([b]).decode('cp437')
    rows.append((text, '700' * 32))
rows += [('', '')] * 2 + [('EXIT=0', '700' * 6)] + [('', '')] * 5
for text, attrs in rows:
    # Cells past the end of each text are blank in 7 on 0.
    print(text.ljust(80) + '\t' + attrs + '700' * (80 - len(attrs) // 3))
PY
s="$E2E_WORK/screens/chart"
while read -r t; do
  e2e_check_screen "$t: every attribute and glyph as the PC shows them" "$E2E_WORK/want" "$s/$t.end"
done < "$s/terminals"
e2e_check_screens_agree chart
e2e_finish
