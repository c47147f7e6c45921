#!/usr/bin/env python3
"""Reads a tmux pane captured with colours (capture-pane -p -e) that shows picshow's picture
in block symbols, and prints what it shows: the picture's size in cells and its average
colour, each cell's colour being its foreground and background mixed by how much of the cell
the symbol covers.

Usage: picshow_symbols_check.py CAPTURE [EXPECTED_PNG MIN_COLUMNS MIN_ROWS MAX_DIFFERENCE]
With the expected picture it checks: at least MIN_COLUMNS x MIN_ROWS cells, and an average
colour within MAX_DIFFERENCE (0-255, each channel) of the picture's. Exits 1 when a check fails.
"""
import re
import sys

# The part of a cell a block symbol covers in its foreground colour.
COVER = {' ': 0.0, '\u2588': 1.0, '\u2580': 0.5, '\u2584': 0.5, '\u258c': 0.5, '\u2590': 0.5,
         '\u2594': 0.125, '\u2595': 0.125, '\u2596': 0.25, '\u2597': 0.25, '\u2598': 0.25,
         '\u259d': 0.25, '\u2599': 0.75, '\u259b': 0.75, '\u259c': 0.75, '\u259f': 0.75,
         '\u259a': 0.5, '\u259e': 0.5, '\u2591': 0.25, '\u2592': 0.5, '\u2593': 0.75}
for k in range(1, 8):
    COVER[chr(0x2580 + k)] = k / 8          # lower eighths
    COVER[chr(0x2588 + k)] = (8 - k) / 8    # left eighths

BASE16 = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
          (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
          (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def colour256(n):
    if n < 16:
        return BASE16[n]
    if n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return (levels[n // 36], levels[n // 6 % 6], levels[n % 6])
    v = 8 + 10 * (n - 232)
    return (v, v, v)


def apply_sgr(params, state):
    p = [int(x) if x else 0 for x in params.split(';')] if params else [0]
    i = 0
    while i < len(p):
        v = p[i]
        if v == 0:
            state['fg'] = state['bg'] = None
        elif v in (38, 48) and i + 1 < len(p):
            key = 'fg' if v == 38 else 'bg'
            if p[i + 1] == 5 and i + 2 < len(p):
                state[key] = colour256(p[i + 2])
                i += 2
            elif p[i + 1] == 2 and i + 4 < len(p):
                state[key] = tuple(p[i + 2:i + 5])
                i += 4
        elif v == 39:
            state['fg'] = None
        elif v == 49:
            state['bg'] = None
        elif 30 <= v <= 37:
            state['fg'] = BASE16[v - 30]
        elif 40 <= v <= 47:
            state['bg'] = BASE16[v - 40]
        elif 90 <= v <= 97:
            state['fg'] = BASE16[v - 90 + 8]
        elif 100 <= v <= 107:
            state['bg'] = BASE16[v - 100 + 8]
        i += 1


def read_cells(text):
    """Rows of cells: (colour or None for a cell in default colours)."""
    rows = []
    state = {'fg': None, 'bg': None}
    for line in text.split('\n'):
        cells = []
        for m in re.finditer(r'\x1b\[([0-9;]*)m|\x1b[^m]*?[A-Za-z]|(.)', line):
            if m.group(2) is None:
                if m.group(0).endswith('m'):
                    apply_sgr(m.group(1), state)
                continue
            ch = m.group(2)
            fg, bg = state['fg'], state['bg']
            if fg is None and bg is None and ch == ' ':
                cells.append(None)
                continue
            cover = COVER.get(ch, 0.5)
            f = fg or (0, 0, 0)
            b = bg or (0, 0, 0)
            cells.append(tuple(cover * f[c] + (1 - cover) * b[c] for c in range(3)))
        rows.append(cells)
    return rows


def main():
    rows = read_cells(open(sys.argv[1], encoding='utf-8', errors='replace').read())
    width = max((max((i + 1 for i, c in enumerate(r) if c is not None), default=0) for r in rows),
                default=0)
    height = max((i + 1 for i, r in enumerate(rows) if any(c is not None for c in r)), default=0)
    total = [0.0, 0.0, 0.0]
    n = 0
    for r in rows[:height]:
        for i in range(width):
            c = r[i] if i < len(r) and r[i] is not None else (0, 0, 0)
            for k in range(3):
                total[k] += c[k]
            n += 1
    average = [t / n for t in total] if n else [0, 0, 0]
    print('picture %dx%d cells, average colour %.1f %.1f %.1f' % (width, height, *average))
    if len(sys.argv) < 6:
        return 0
    from PIL import Image, ImageStat
    expected = ImageStat.Stat(Image.open(sys.argv[2]).convert('RGB')).mean
    print('expected average colour %.1f %.1f %.1f' % tuple(expected))
    ok = True
    if width < int(sys.argv[3]) or height < int(sys.argv[4]):
        print('FAIL: the picture is %dx%d cells, smaller than %sx%s' %
              (width, height, sys.argv[3], sys.argv[4]))
        ok = False
    worst = max(abs(a - e) for a, e in zip(average, expected))
    if worst > float(sys.argv[5]):
        print('FAIL: the average colour differs by %.1f' % worst)
        ok = False
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
