#!/usr/bin/env python3
"""Turns a tmux `capture-pane -p -e -N` dump of an 80x25 pane into the
canonical cell form that vterm_capture writes: per row the 80 characters, a
tab, then per cell foreground, background (PC colours 0-f) and blink (0/1).

The 16 terminal colours map to the PC colours in the usual way and the 256
indexed ones to the nearest PC colour; a 24-bit colour must be exactly one of
the PC palette, and any other shows as "x", so that a wrong palette entry is
seen.  The default colours count as 7 on 0; reverse video swaps the two, as
vterm_capture does.

    screen_canon.py < capture.txt > canonical.txt
"""
import re
import sys

ROWS, COLS = 25, 80
PC = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
      (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
      (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
      (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def nearest(r, g, b):
    return min(range(16), key=lambda i: (r - PC[i][0]) ** 2 + (g - PC[i][1]) ** 2 + (b - PC[i][2]) ** 2)


def exact(r, g, b):
    return PC.index((r, g, b)) if (r, g, b) in PC else 'x'


def xterm256(n):
    if n < 16:
        return ANSI_TO_PC[n & 7] + (8 if n >= 8 else 0)
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return nearest(steps[n // 36], steps[(n // 6) % 6], steps[n % 6])
    v = 8 + (n - 232) * 10
    return nearest(v, v, v)


def apply_sgr(params, state):
    ps = [int(p) if p else 0 for p in params.split(';')] if params else [0]
    i = 0
    while i < len(ps):
        p = ps[i]
        if p == 0:
            state.update(fg=7, bg=0, blink=0, reverse=0)
        elif p == 5 or p == 6:
            state['blink'] = 1
        elif p == 25:
            state['blink'] = 0
        elif p == 7:
            state['reverse'] = 1
        elif p == 27:
            state['reverse'] = 0
        elif 30 <= p <= 37:
            state['fg'] = ANSI_TO_PC[p - 30]
        elif p == 39:
            state['fg'] = 7
        elif 40 <= p <= 47:
            state['bg'] = ANSI_TO_PC[p - 40]
        elif p == 49:
            state['bg'] = 0
        elif 90 <= p <= 97:
            state['fg'] = ANSI_TO_PC[p - 90] + 8
        elif 100 <= p <= 107:
            state['bg'] = ANSI_TO_PC[p - 100] + 8
        elif p in (38, 48) and i + 1 < len(ps):
            key = 'fg' if p == 38 else 'bg'
            if ps[i + 1] == 5 and i + 2 < len(ps):
                state[key] = xterm256(ps[i + 2])
                i += 2
            elif ps[i + 1] == 2 and i + 4 < len(ps):
                state[key] = exact(ps[i + 2], ps[i + 3], ps[i + 4])
                i += 4
        i += 1


def pc_digit(colour):
    return 'x' if colour == 'x' else '0123456789abcdef'[colour]


# tmux marks the cells of the line-drawing set with SO ... SI in its
# capture; they stand for these characters.
LINE_DRAWING = dict(zip('jklmnqtuvwx', '┘┐┌└┼─├┤┴┬│'))


def canonical(text):
    lines = text.split('\n')
    out = []
    state = dict(fg=7, bg=0, blink=0, reverse=0)
    line_drawing = False
    for r in range(ROWS):
        line = lines[r] if r < len(lines) else ''
        chars, attrs = [], []
        pos = 0
        while pos < len(line):
            m = re.match(r'\x1b\[([0-9;]*)m', line[pos:])
            if m:
                apply_sgr(m.group(1), state)
                pos += m.end()
                continue
            m = re.match(r'\x1b[^a-zA-Z]*[a-zA-Z]', line[pos:])
            if m:
                pos += m.end()
                continue
            if line[pos] in '\x0e\x0f':
                line_drawing = line[pos] == '\x0e'
                pos += 1
                continue
            ch = line[pos]
            chars.append(LINE_DRAWING.get(ch, ch) if line_drawing else ch)
            fg, bg = state['fg'], state['bg']
            if state['reverse']:
                fg, bg = bg, fg
            attrs.append(pc_digit(fg) + pc_digit(bg) + str(state['blink']))
            pos += 1
        while len(chars) < COLS:
            # tmux leaves out the blank cells in the default colours at the
            # end of a row.
            chars.append(' ')
            attrs.append('700')
        out.append(''.join(chars[:COLS]) + '\t' + ''.join(attrs[:COLS]))
    return '\n'.join(out) + '\n'


if __name__ == '__main__':
    sys.stdout.write(canonical(sys.stdin.read()))
