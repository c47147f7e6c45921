#!/usr/bin/python3
"""Checks a screenshot of a terminal showing picshow's picture.

The picture is what the PCX holds as the VGA shows it: 800 x 600, the file's rows on top and
colour 0 below, each colour's 8-bit header value cut to the DAC's 6 bits and widened to 8.
The terminal's background is a colour the picture does not hold, so the picture's extent is
the box of pixels that differ from it.

  picshow_screen_check.py SHOT PCX BG SIZE MODE [REFERENCE_OUT]
    BG     the terminal's background, "r,g,b"
    SIZE   the terminal as the program saw it: "columns rows pixel_width pixel_height"
    MODE   exact    the picture is the reference (scaled by picking pixels) pixel for pixel;
                    writes the reference and the cut-out screenshot for `compare`
           palette  the picture holds only the picture's 16 colours
           symbols  block symbols: the mean colour is the picture's within 3 %
Every mode checks the fitted size: a picture larger than the terminal (less the last line) is
reduced to fill its width or height, whichever binds first, with its aspect kept; a smaller
one is enlarged by the largest whole multiple that fits (symbols fill the terminal).
Prints what it found; exits 0 when the screenshot passes, 1 when it does not.
"""
import sys
from PIL import Image, ImageChops, ImageStat

from vga_picture import expected_picture

shot_path, pcx_path, bg_arg, size_arg, mode = sys.argv[1:6]
ref_out = sys.argv[6] if len(sys.argv) > 6 else None
bg = tuple(int(v) for v in bg_arg.split(','))
columns, rows, pixel_w, pixel_h = (int(v) for v in size_arg.split())


def fail(msg):
    print('FAIL:', msg)
    sys.exit(1)


def channel_mask(img, colour, tolerance):
    """L image: 255 where every channel of img is within tolerance of colour."""
    bands = []
    for band, value in zip(img.split(), colour):
        lo, hi = value - tolerance, value + tolerance
        bands.append(band.point(lambda v, lo=lo, hi=hi: 255 if lo <= v <= hi else 0))
    return ImageChops.darker(ImageChops.darker(bands[0], bands[1]), bands[2])


picture, palette = expected_picture(pcx_path)
shot = Image.open(shot_path).convert('RGB')
not_bg = ImageChops.invert(channel_mask(shot, bg, 8))
box = not_bg.getbbox()
if box is None:
    fail('nothing but the background')
left, top, right, bottom = box
width, height = right - left, bottom - top

# The fitted size. The program works in the terminal's pixels where it knows them, whole
# pixels a cell (xterm counts its border into the window's pixel size). Where the tty reports
# none (VTE), the screenshot gives the cell's size, which the program learns from the probe.
known = pixel_w > 0 and pixel_h > 0
if known:
    cell_w, cell_h = pixel_w // columns, pixel_h // rows
    unit_w, unit_h = cell_w, cell_h
else:
    # The probe's answers give the program the cell size; the fit is the same as if known.
    cell_w, cell_h = shot.size[0] // columns, shot.size[1] // rows
    unit_w, unit_h = cell_w, cell_h
area_w, area_h = columns * unit_w, (rows - 1) * unit_h


def whole(scale):
    """A picture is enlarged by whole multiples only, reduced by any factor (symbols fill)."""
    return scale if scale < 1 or mode == 'symbols' else float(int(scale))


scale = whole(min(area_w / 800, area_h / 600))
fit_w = int(800 * scale) * cell_w // unit_w
fit_h = int(600 * scale) * cell_h // unit_h
area_h = (rows - 1) * cell_h
print(f'picture {width} x {height} at {left},{top}; terminal {columns} x {rows} cells, '
      f'{pixel_w} x {pixel_h} pixels, cell {cell_w} x {cell_h}; fitted {fit_w} x {fit_h}')
# Other sizes the program may rightly choose: symbols where the terminal told the cell's size
# in its answers (VTE answers CSI 14 t), sixel with the room cut to whole bands of six rows
# (a terminal draws whole bands: a part band would reach into the free last line).
real_scale = whole(min(columns * cell_w / 800, (rows - 1) * cell_h / 600))
band_h = ((rows - 1) * cell_h) // 6 * 6
band_scale = whole(min(columns * cell_w / 800, band_h / 600))
alternatives = [(fit_w, fit_h), (int(800 * real_scale), int(600 * real_scale)),
                (int(800 * band_scale), int(600 * band_scale))]
if mode == 'symbols':
    # Whole cells: within one cell of the fitted size in each direction.
    if all(abs(width - w) > cell_w + 2 or abs(height - h) > cell_h + 2 for w, h in alternatives):
        fail(f'symbols cover {width} x {height}, not about {fit_w} x {fit_h}')
else:
    # Sixel bands are six pixels high; the width may be fitted to whole cells.
    if all(abs(width - w) > max(2, cell_w) or abs(height - h) > 6 for w, h in alternatives):
        fail(f'the picture is {width} x {height}, not {fit_w} x {fit_h}')
if height > area_h:
    fail('the picture reaches the last line')

region = shot.crop(box)
if mode in ('exact', 'palette'):
    covered = Image.new('L', region.size, 0)
    for colour in palette:
        covered = ImageChops.lighter(covered, channel_mask(region, colour, 3))
    stray = covered.histogram()[0]
    print(f'pixels of no palette colour: {stray}')
    if stray:
        fail(f'{stray} pixels of colours the picture does not hold')
if mode == 'exact' and ref_out:
    # Picked pixels: the source pixel under the centre of each shown pixel, in integers.
    src = picture.convert('RGB')
    ref = Image.new('RGB', (width, height))
    get, put = src.load(), ref.load()
    xs = [(2 * x + 1) * 800 // (2 * width) for x in range(width)]
    for y in range(height):
        sy = (2 * y + 1) * 600 // (2 * height)
        for x in range(width):
            put[x, y] = get[xs[x], sy]
    ref.save(ref_out)
    region.save(ref_out.replace('.png', '-shot.png'))
if mode == 'symbols':
    want = ImageStat.Stat(picture.convert('RGB')).mean
    got = ImageStat.Stat(region).mean
    print('mean colour: picture %s, terminal %s' % (
        ','.join('%.1f' % v for v in want), ','.join('%.1f' % v for v in got)))
    if any(abs(a - b) > 0.03 * 255 for a, b in zip(want, got)):
        fail('the mean colour differs by more than 3 %')
print('OK')
