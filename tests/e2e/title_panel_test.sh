#!/usr/bin/env bash
# The title panel in a real terminal, rows 1 to 9 cell by cell: every
# character and its colours and blink, read back from tmux (capture-pane -e),
# against the panel built here from its own rules: the nine frame rows with
# their diagonal gap in yellow on blue, the logo rows from column 15 (51, 48
# and 48 cells of block glyphs and blanks in light green on blue, covering
# the frame), "VERSION 1.0" at row 6 column 10 in light cyan, and the credit
# line at row 7 column 45 in light red.  Once in the 16 terminal colours and
# once in 24-bit colour.
BIN="$1"
source "$(dirname "$0")/lib.sh"

# Prints the expected rows 1 to 9 in the canonical form of e2e_canon, except
# that a logo cell holds "L" (any of the logo's glyphs or a blank).
expected_panel() {
  python3 - <<'PY'
def frame(r):
    if r == 1:
        return '\u2554' + '\u2550' * 56 + '\u2564' + '\u2550' * 21 + '\u2557'
    if r == 9:
        return '\u255a' + '\u2550' * 35 + '\u2567' + '\u2550' * 42 + '\u255d'
    a = 53 - 3 * (r - 2)
    b = 21 + 3 * (r - 2)
    return '\u2551' + '\u2500' * a + '\u2510' + '  ' + '\u2514' + '\u2500' * b + '\u2551'

rows = []
for r in range(1, 10):
    chars = list(frame(r))
    attrs = ['e10'] * 80
    def put(col, text, attr):
        for i, ch in enumerate(text):
            chars[col - 1 + i] = ch
            attrs[col - 1 + i] = attr
    if r in (3, 4, 5):
        put(15, 'L' * (51 if r == 3 else 48), 'a10')
    if r == 6:
        put(10, 'VERSION 1.0', 'b10')
    if r == 7:
        put(45, 'Text cutter and rebuilder', 'c10')
    assert len(chars) == 80
    rows.append(''.join(chars) + '\t' + ''.join(attrs))
print('\n'.join(rows))
PY
}

# Rows 1 to 9 of a canonical capture, logo cells that hold a logo glyph or a
# blank turned into "L"; also says whether every logo row has a block in it.
panel_of_capture() {
  python3 - "$1" <<'PY'
import sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')[:9]
glyphs = set('\u258c\u2588\u2580\u2584 ')
out = []
inked = True
for r, line in enumerate(lines, start=1):
    chars, attrs = line.split('\t')
    chars = list(chars)
    if r in (3, 4, 5):
        end = 15 + (51 if r == 3 else 48)
        logo = chars[14:end - 1]
        if not any(c != ' ' for c in logo):
            inked = False
        for c in range(14, end - 1):
            if chars[c] in glyphs:
                chars[c] = 'L'
    out.append(''.join(chars) + '\t' + attrs)
print('\n'.join(out))
print('inked' if inked else 'blank logo row')
PY
}

expected_panel > "$E2E_WORK/want"
echo inked >> "$E2E_WORK/want"

for colours in "16 colours:" "24-bit colour:COLORTERM=truecolor"; do
  name="${colours%%:*}"
  setting="${colours#*:}"
  if [[ -n "$setting" ]]; then e2e_start_shell "$setting"; else e2e_start_shell; fi
  e2e_run "'$BIN'"
  e2e_wait_text "Enter the full path" 10 || e2e_abort "no first prompt ($name)"
  e2e_canon > "$E2E_WORK/canon"
  panel_of_capture "$E2E_WORK/canon" > "$E2E_WORK/got"
  if cmp -s "$E2E_WORK/want" "$E2E_WORK/got"; then
    echo "ok   $name: rows 1 to 9 cell by cell"
  else
    echo "FAIL $name: rows 1 to 9 cell by cell"
    diff "$E2E_WORK/want" "$E2E_WORK/got" | sed 's/^/     /' | head -20
    E2E_FAILED=1
  fi
  e2e_check "$name: the work area starts on row 10" \
    "Enter the full path and file name of the file you wish to cut:" "$(e2e_row 11)"
  e2e_key C-c
  e2e_wait_text "Hit any key to return to system" 10 || e2e_abort "no prompt after Ctrl+C ($name)"
  e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
  e2e_key x
  e2e_wait_end || e2e_abort "the run did not end ($name)"
  e2e_check "$name: exit status after Ctrl+C" 130 "$(e2e_status)"
done

e2e_finish
