#!/usr/bin/env python3
"""Compares two screens in canonical cell form (screen_canon.py,
vterm_capture) cell for cell and, where they differ, prints each differing
row of both with a marker line under it and the differing cells one by one:

    screen_diff.py EXPECTED ACTUAL [EXPECTED-LABEL ACTUAL-LABEL]

Exit status 0 when every cell agrees in character, colours and blink, 1 when
any differs, 2 when a file is not a 25-row canonical screen.
"""
import sys

ROWS, COLS = 25, 80
MAX_CELLS = 12  # differing cells listed per row


def load(path):
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    rows = []
    for n, line in enumerate(lines, 1):
        text, tab, attrs = line.partition('\t')
        if not tab or len(text) != COLS or len(attrs) != 3 * COLS:
            raise ValueError(f'{path}: row {n} is not {COLS} cells')
        rows.append((text, [attrs[3 * c:3 * c + 3] for c in range(COLS)]))
    if len(rows) != ROWS:
        raise ValueError(f'{path}: {len(rows)} rows, not {ROWS}')
    return rows


def describe(attr):
    def colour(digit):
        return 'not-a-PC-colour' if digit == 'x' else str(int(digit, 16))
    return f'{colour(attr[0])} on {colour(attr[1])}' + (' blinking' if attr[2] == '1' else '')


def main(argv):
    if len(argv) not in (3, 5):
        sys.stderr.write(__doc__)
        return 2
    left_label, right_label = (argv[3], argv[4]) if len(argv) == 5 else ('expected', 'actual')
    try:
        left, right = load(argv[1]), load(argv[2])
    except (OSError, ValueError) as e:
        print(e)
        return 2
    width = max(len(left_label), len(right_label))
    differ = 0
    for r in range(ROWS):
        (lt, la), (rt, ra) = left[r], right[r]
        cols = [c for c in range(COLS) if lt[c] != rt[c] or la[c] != ra[c]]
        if not cols:
            continue
        differ += 1
        print(f'row {r + 1}:')
        print(f'  {left_label:<{width}} |{lt}|')
        print(f'  {right_label:<{width}} |{rt}|')
        print(f'  {"":<{width}}  ' + ''.join('^' if c in cols else ' ' for c in range(COLS)).rstrip())
        for c in cols[:MAX_CELLS]:
            print(f'    column {c + 1}: {lt[c]!r} {describe(la[c])}  /  {rt[c]!r} {describe(ra[c])}')
        if len(cols) > MAX_CELLS:
            print(f'    ... and {len(cols) - MAX_CELLS} more cells')
    if differ:
        print(f'{differ} rows differ')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
