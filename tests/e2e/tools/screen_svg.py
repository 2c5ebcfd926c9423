#!/usr/bin/env python3
"""Renders a tmux `capture-pane -p -e -N` dump of an 80x25 pane as an SVG
picture of the text screen: one cell per character, in the 16 PC colours.

    screen_svg.py [--cursor ROW,COLUMN,SHAPE] [--title TEXT] < capture > screen.svg

The capture is parsed by screen_canon.py (characters and PC colours per
cell).  Cells are drawn on a fixed grid so that the picture does not depend
on the fonts of whoever looks at it: the backgrounds as rectangles, the box
drawing characters (U+2500..U+257F) as lines and the block elements
(U+2580..U+259F) as rectangles, and only the other characters as text, each
placed at its own cell.  ROW and COLUMN count from 1; SHAPE is "underline"
or "block" (the line editor's two cursors); without --cursor none is drawn.
"""
import argparse
import os
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_canon import COLS, PC, ROWS, canonical  # noqa: E402

CW, CH = 9.0, 18.0      # cell width and height in pixels
FONT_SIZE = 15.0
BASELINE = 13.5         # from the top of a cell
GAP = 1.5               # half the distance between the two strokes of a double line
STROKE = 1.25

# Box drawing characters as the weights of their four arms (up, down, left,
# right): 0 none, 1 single, 2 double.  Code page 437 has these 40.
BOX = {
    '─': (0, 0, 1, 1), '│': (1, 1, 0, 0), '┌': (0, 1, 0, 1), '┐': (0, 1, 1, 0),
    '└': (1, 0, 0, 1), '┘': (1, 0, 1, 0), '├': (1, 1, 0, 1), '┤': (1, 1, 1, 0),
    '┬': (0, 1, 1, 1), '┴': (1, 0, 1, 1), '┼': (1, 1, 1, 1),
    '═': (0, 0, 2, 2), '║': (2, 2, 0, 0), '╔': (0, 2, 0, 2), '╗': (0, 2, 2, 0),
    '╚': (2, 0, 0, 2), '╝': (2, 0, 2, 0), '╠': (2, 2, 0, 2), '╣': (2, 2, 2, 0),
    '╦': (0, 2, 2, 2), '╩': (2, 0, 2, 2), '╬': (2, 2, 2, 2),
    '╒': (0, 1, 0, 2), '╓': (0, 2, 0, 1), '╕': (0, 1, 2, 0), '╖': (0, 2, 1, 0),
    '╘': (1, 0, 0, 2), '╙': (2, 0, 0, 1), '╛': (1, 0, 2, 0), '╜': (2, 0, 1, 0),
    '╞': (1, 1, 0, 2), '╟': (2, 2, 0, 1), '╡': (1, 1, 2, 0), '╢': (2, 2, 1, 0),
    '╤': (0, 1, 2, 2), '╥': (0, 2, 1, 1), '╧': (1, 0, 2, 2), '╨': (2, 0, 1, 1),
    '╪': (1, 1, 2, 2), '╫': (2, 2, 1, 1),
}

# Block elements as rectangles (x, y, w, h in parts of a cell) and shades as
# the opacity of the foreground over the background.
BLOCKS = {
    '█': (0, 0, 1, 1), '▀': (0, 0, 1, 0.5), '▄': (0, 0.5, 1, 0.5),
    '▌': (0, 0, 0.5, 1), '▐': (0.5, 0, 0.5, 1),
}
SHADES = {'░': 0.25, '▒': 0.5, '▓': 0.75}


def colour(n):
    return '#%02x%02x%02x' % PC[n]


def fmt(v):
    return ('%.2f' % v).rstrip('0').rstrip('.')


def box_lines(arms, x0, y0):
    """Line segments (x1, y1, x2, y2) of one box drawing character."""
    cx, cy = x0 + CW / 2, y0 + CH / 2
    up, down, left, right = arms
    weight = {'u': up, 'd': down, 'l': left, 'r': right}
    # For each arm: its direction, the perpendicular (side) vector, the arm
    # on the negative side, the opposite arm and the arm on the positive side.
    frames = {
        'r': ((1, 0), (0, 1), 'u', 'l', 'd', CW / 2),
        'l': ((-1, 0), (0, 1), 'u', 'r', 'd', CW / 2),
        'd': ((0, 1), (1, 0), 'l', 'u', 'r', CH / 2),
        'u': ((0, -1), (1, 0), 'l', 'd', 'r', CH / 2),
    }
    segs = []
    for arm, w in weight.items():
        if w == 0:
            continue
        (ax, ay), (sx, sy), neg, opp, pos, reach = frames[arm]
        if w == 1:
            # A single stroke that ends at a double one meets its near
            # stroke; one that goes on through crosses it.
            cross = max(weight[neg], weight[pos])
            offsets = [(0.0, GAP if cross == 2 and not weight[opp] else 0.0)]
        else:
            offsets = []
            for o, side, other in ((-GAP, neg, pos), (GAP, pos, neg)):
                if weight[side]:
                    t = GAP if weight[side] == 2 else 0.0
                elif weight[opp]:
                    t = 0.0
                else:
                    t = -GAP if weight[other] == 2 else 0.0
                offsets.append((o, t))
        for o, t in offsets:
            bx, by = cx + sx * o, cy + sy * o
            segs.append((bx + ax * t, by + ay * t, bx + ax * reach, by + ay * reach))
    return segs


def render(text, cursor=None, title='SPLARN'):
    rows = [line.split('\t') for line in canonical(text).rstrip('\n').split('\n')]
    width, height = COLS * CW, ROWS * CH
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" viewBox="0 0 %s %s">'
           % (fmt(width), fmt(height), fmt(width), fmt(height)),
           '<title>%s</title>' % escape(title),
           '<rect width="100%%" height="100%%" fill="%s"/>' % colour(0)]

    # Backgrounds: one rectangle per run of equal colour on a row.
    for r, (chars, attrs) in enumerate(rows):
        c = 0
        while c < COLS:
            bg = int(attrs[3 * c + 1], 16)
            e = c
            while e < COLS and int(attrs[3 * e + 1], 16) == bg:
                e += 1
            if bg != 0:
                out.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>'
                           % (fmt(c * CW), fmt(r * CH), fmt((e - c) * CW), fmt(CH), colour(bg)))
            c = e

    # Glyphs, grouped by foreground colour and blink.  Text runs keep their
    # inner blanks (so the picture reads as text too), one x per character.
    groups = {}

    def group(fg, blink):
        return groups.setdefault((fg, blink), ([], [], []))

    for r, (chars, attrs) in enumerate(rows):
        x0, y0 = 0.0, r * CH
        run, run_key = [], None

        def end_run():
            while run and run[-1][1] == ' ':
                run.pop()
            if run:
                xs = " ".join(fmt(c * CW) for c, _ in run)
                group(*run_key)[2].append(
                    '<text x="%s" y="%s" stroke="none" xml:space="preserve">%s</text>'
                    % (xs, fmt(y0 + BASELINE), escape(''.join(ch for _, ch in run))))
            run.clear()

        for c, ch in enumerate(chars):
            if ch == '\u00a0':
                ch = ' '
            key = (int(attrs[3 * c], 16), attrs[3 * c + 2] == '1')
            x0 = c * CW
            if ch in BOX or ch in BLOCKS or ch in SHADES:
                end_run()
                lines, rects, _ = group(*key)
                if ch in BOX:
                    lines.extend(box_lines(BOX[ch], x0, y0))
                elif ch in BLOCKS:
                    bx, by, bw, bh = BLOCKS[ch]
                    rects.append('<rect x="%s" y="%s" width="%s" height="%s" stroke="none"/>'
                                 % (fmt(x0 + bx * CW), fmt(y0 + by * CH), fmt(bw * CW), fmt(bh * CH)))
                else:
                    rects.append('<rect x="%s" y="%s" width="%s" height="%s" stroke="none" opacity="%s"/>'
                                 % (fmt(x0), fmt(y0), fmt(CW), fmt(CH), fmt(SHADES[ch])))
                continue
            if ch == ' ' and not run:
                continue
            if run and key != run_key:
                end_run()
                if ch == ' ':
                    continue
            run_key = key
            run.append((c, ch))
        end_run()

    for (fg, blink), (lines, rects, texts) in sorted(groups.items()):
        out.append('<g fill="%s" stroke="%s">' % (colour(fg), colour(fg)))
        if blink:
            out.append('<animate attributeName="opacity" values="1;0" dur="0.53s" '
                       'calcMode="discrete" repeatCount="indefinite"/>')
        if lines:
            d = ''.join('M%s %sL%s %s' % tuple(fmt(v) for v in s) for s in lines)
            out.append('<path d="%s" fill="none" stroke-width="%s" stroke-linecap="square"/>'
                       % (d, fmt(STROKE)))
        out.extend(rects)
        out.extend(texts)
        out.append('</g>')

    if cursor is not None:
        row, column, shape = cursor
        fg = int(rows[row - 1][1][3 * (column - 1)], 16)
        h = CH / 2 if shape == 'block' else 2.0
        out.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s">'
                   '<animate attributeName="opacity" values="1;0" dur="1.06s" calcMode="discrete" '
                   'repeatCount="indefinite"/></rect>'
                   % (fmt((column - 1) * CW), fmt(row * CH - h - 1), fmt(CW), fmt(h), colour(fg)))
    out.append('</svg>')
    # The font applies to every text element.
    out[0] = out[0][:-1] + (' font-family="DejaVu Sans Mono, Menlo, Consolas, Liberation Mono, monospace"'
                            ' font-size="%s">' % fmt(FONT_SIZE))
    return '\n'.join(out) + '\n'


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--cursor', help='ROW,COLUMN,SHAPE (from 1; underline or block)')
    p.add_argument('--title', default='SPLARN', help='the picture\'s title')
    a = p.parse_args()
    cursor = None
    if a.cursor:
        row, column, shape = a.cursor.split(',')
        cursor = (int(row), int(column), shape)
        if not (1 <= cursor[0] <= ROWS and 1 <= cursor[1] <= COLS) or shape not in ('underline', 'block'):
            p.error('--cursor: row 1..%d, column 1..%d, underline or block' % (ROWS, COLS))
    sys.stdout.write(render(sys.stdin.read(), cursor, a.title))


if __name__ == '__main__':
    main()
