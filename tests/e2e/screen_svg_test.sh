#!/usr/bin/env bash
# The README's screen pictures are drawn by tools/screen_svg.py from a tmux
# capture.  Here a real screen (the title panel, the first prompt and a name
# being typed, the cursor after it) is captured and drawn, and the picture
# is read back cell by cell: every character stands in its own cell in its
# foreground colour, every background is the cell's, and every box drawing
# character reaches each edge of its cell with as many strokes as its arm
# has there (so the frame's lines join from cell to cell), none elsewhere.
BIN="$1"
source "$(dirname "$0")/lib.sh"

e2e_start_shell
e2e_run "'$BIN'"
e2e_wait_text "Enter the full path" || e2e_abort "no first prompt"
e2e_text_in "SAMPLE.TXT"
e2e_wait_text "SAMPLE.TXT" || e2e_abort "the name was not echoed"
e2e_text_sgr > "$E2E_WORK/capture"
read -r y x _ < <(e2e_cursor)
python3 "$E2E_TOOLS/screen_svg.py" --cursor "$y,$x,underline" < "$E2E_WORK/capture" > "$E2E_WORK/screen.svg" ||
  e2e_abort "screen_svg.py failed"

result="$(python3 - "$E2E_TOOLS" "$E2E_WORK/capture" "$E2E_WORK/screen.svg" "$y" "$x" <<'EOF'
import sys
import unicodedata
import xml.etree.ElementTree as ET
sys.path.insert(0, sys.argv[1])
import screen_svg as S
from screen_canon import canonical, COLS, ROWS

rows = [l.split('\t') for l in canonical(open(sys.argv[2]).read()).rstrip('\n').split('\n')]
root = ET.parse(sys.argv[3]).getroot()
ns = '{http://www.w3.org/2000/svg}'
cur_row, cur_col = int(sys.argv[4]), int(sys.argv[5])
faults = []
eps = 1e-6

def cell_of(x, y):
    return int(y // S.CH), int(x // S.CW)

# What a box drawing character looks like, from its Unicode name alone:
# the weights of its arms (up, down, left, right), 1 light, 2 double.
# "BOX DRAWINGS DOUBLE DOWN AND LEFT", "... DOWN SINGLE AND HORIZONTAL DOUBLE".
WORDS = {'UP': (0,), 'DOWN': (1,), 'LEFT': (2,), 'RIGHT': (3,), 'VERTICAL': (0, 1), 'HORIZONTAL': (2, 3)}
def arms(ch):
    name = unicodedata.name(ch, '')
    if not name.startswith('BOX DRAWINGS '):
        return None
    words = name[len('BOX DRAWINGS '):].split()
    weight = None
    if words[0] in ('LIGHT', 'DOUBLE'):
        weight = 1 if words.pop(0) == 'LIGHT' else 2
    result = [0, 0, 0, 0]
    for part in ' '.join(words).split(' AND '):
        ws = part.split()
        w = weight if len(ws) == 1 else (1 if ws[1] == 'SINGLE' else 2)
        for a in WORDS[ws[0]]:
            result[a] = w
    return tuple(result)

# The parts of a cell (quarters: top-left, top-right, bottom-left,
# bottom-right) that a block element fills, from its name.
QUARTERS = {'FULL BLOCK': {0, 1, 2, 3}, 'UPPER HALF BLOCK': {0, 1}, 'LOWER HALF BLOCK': {2, 3},
            'LEFT HALF BLOCK': {0, 2}, 'RIGHT HALF BLOCK': {1, 3}}

if (root.get('width'), root.get('height')) != (S.fmt(COLS * S.CW), S.fmt(ROWS * S.CH)):
    faults.append('picture size %s x %s' % (root.get('width'), root.get('height')))

# Backgrounds: the rectangles right under the root, painted in order.
bg = [[None] * COLS for _ in range(ROWS)]
cursor = []
for rect in root.findall(ns + 'rect'):
    if rect.find(ns + 'animate') is not None:
        cursor.append(rect)
        continue
    x0, y0 = float(rect.get('x', 0)), float(rect.get('y', 0))
    w = COLS * S.CW if rect.get('width') == '100%' else float(rect.get('width'))
    h = ROWS * S.CH if rect.get('height') == '100%' else float(rect.get('height'))
    for r in range(ROWS):
        for c in range(COLS):
            if x0 <= (c + 0.5) * S.CW < x0 + w and y0 <= (r + 0.5) * S.CH < y0 + h:
                bg[r][c] = rect.get('fill')

# Characters by cell, and the strokes of each cell: a stroke starts inside
# its cell and ends on one of its edges (0 top, 1 bottom, 2 left, 3 right).
chars = [[' '] * COLS for _ in range(ROWS)]
fgs = [[None] * COLS for _ in range(ROWS)]
filled = {}  # (row, col) -> {quarter: colour}, from the rectangles of the glyph groups
strokes = {}  # (row, col) -> {arm: [(colour, x, y)]}
for g in root.findall(ns + 'g'):
    fill = g.get('fill')
    for t in g.findall(ns + 'text'):
        xs = [float(v) for v in t.get('x').split()]
        text = t.text or ''
        if len(xs) != len(text):
            faults.append('text %r has %d x values' % (text, len(xs)))
            continue
        for x, ch in zip(xs, text):
            r, c = cell_of(x + 0.01, float(t.get('y')))
            if abs(x - c * S.CW) > 0.01:
                faults.append('%r not at the start of its cell' % ch)
            chars[r][c], fgs[r][c] = ch, fill
    for rect in g.findall(ns + 'rect'):
        x0, y0 = float(rect.get('x')), float(rect.get('y'))
        x1, y1 = x0 + float(rect.get('width')), y0 + float(rect.get('height'))
        for r in range(int(y0 // S.CH), min(ROWS, int(-(-y1 // S.CH)))):
            for c in range(int(x0 // S.CW), min(COLS, int(-(-x1 // S.CW)))):
                for q in range(4):
                    qx, qy = (c + 0.25 + 0.5 * (q % 2)) * S.CW, (r + 0.25 + 0.5 * (q // 2)) * S.CH
                    if x0 <= qx < x1 and y0 <= qy < y1:
                        filled.setdefault((r, c), {})[q] = fill
    for p in g.findall(ns + 'path'):
        for seg in p.get('d').split('M')[1:]:
            (x1, y1), (x2, y2) = (tuple(float(v) for v in pt.split()) for pt in seg.split('L'))
            r, c = cell_of(x1, y1)
            x0, y0 = c * S.CW, r * S.CH
            arm = (0 if abs(y2 - y0) < eps else 1 if abs(y2 - y0 - S.CH) < eps else
                   2 if abs(x2 - x0) < eps else 3 if abs(x2 - x0 - S.CW) < eps else None)
            if arm is None:
                faults.append('row %d col %d: a stroke ends inside the cell' % (r + 1, c + 1))
                continue
            strokes.setdefault((r, c), {}).setdefault(arm, []).append((fill, round(x2, 3), round(y2, 3)))

boxes = 0
for r in range(ROWS):
    text, attrs = rows[r]
    for c in range(COLS):
        ch = text[c]
        fg, b = S.colour(int(attrs[3 * c], 16)), S.colour(int(attrs[3 * c + 1], 16))
        if bg[r][c] != b:
            faults.append('row %d col %d: background %s, not %s' % (r + 1, c + 1, bg[r][c], b))
        quarters = QUARTERS.get(unicodedata.name(ch, ''))
        if quarters is not None:
            got = {q for q, f in filled.get((r, c), {}).items() if f == fg}
            if got != quarters:
                faults.append('row %d col %d %r: quarters %s filled, not %s'
                              % (r + 1, c + 1, ch, sorted(got), sorted(quarters)))
        elif arms(ch) is not None:
            boxes += 1
            mine = strokes.get((r, c), {})
            for arm, w in enumerate(arms(ch)):
                ends = sorted(mine.get(arm, []))
                if len(ends) != w or any(e[0] != fg for e in ends):
                    faults.append('row %d col %d %r: %d strokes reach edge %d, not %d'
                                  % (r + 1, c + 1, ch, len(ends), arm, w))
                nr, nc = [(r - 1, c), (r + 1, c), (r, c - 1), (r, c + 1)][arm]
                if w and 0 <= nr < ROWS and 0 <= nc < COLS and arms(rows[nr][0][nc]) \
                        and arms(rows[nr][0][nc])[arm ^ 1] == w:
                    theirs = sorted(strokes.get((nr, nc), {}).get(arm ^ 1, []))
                    if [e[1:] for e in theirs] != [e[1:] for e in ends]:
                        faults.append('row %d col %d %r: its strokes do not meet those of row %d col %d'
                                      % (r + 1, c + 1, ch, nr + 1, nc + 1))
        elif chars[r][c] != ch:
            faults.append('row %d col %d: %r drawn, not %r' % (r + 1, c + 1, chars[r][c], ch))
        elif ch != ' ' and fgs[r][c] != fg:
            faults.append('row %d col %d: %r in %s, not %s' % (r + 1, c + 1, ch, fgs[r][c], fg))
        if arms(ch) is None and (r, c) in strokes:
            faults.append('row %d col %d: strokes in a cell without a line' % (r + 1, c + 1))

if len(cursor) != 1 or cell_of(float(cursor[0].get('x')) + 0.01, float(cursor[0].get('y'))) != (cur_row - 1, cur_col - 1):
    faults.append('the cursor is not drawn in row %d col %d' % (cur_row, cur_col))
if boxes < 2 * COLS:
    faults.append('only %d box drawing cells: not the title panel' % boxes)
print('\n'.join(faults[:12]) if faults else 'none')
EOF
)"
e2e_check "picture read back cell by cell: faults" "none" "$result"

e2e_key C-c
e2e_wait_text "Hit any key" || e2e_abort "no break"
# The prompt empties the type-ahead once after it is shown: a key once it
# waits for one.
e2e_wait_key_wait || e2e_abort "the exit prompt does not wait for a key"
e2e_key x
e2e_wait_end 5 || e2e_abort "the run did not end"
e2e_finish
