"""picshow's picture as a terminal should show it: the size the program fits it to (asked of
picshow_fit, which applies the program's own rule) and checks of a screenshot against it."""
import subprocess

from harness import (BACKGROUND, differing_pixels, image, mean_colour, not_background, picked,
                     different_pixels, stray_pixels, colours_near)
from vga_picture import expected_picture


def fitted(tool, protocol, size, cell=None, picture=None):
    """What picshow_fit prints for a terminal of `size` (columns, rows, pixel width, pixel
    height as the tty driver reports them) and the cell its answers tell, for the 800 x 600
    screen or a picture of the user's own of `picture` pixels: {"cell": (w, h), "room": (w,
    h), "picture": (w, h)}."""
    args = [tool] + (["--picture", str(picture[0]), str(picture[1])] if picture else [])
    args += [protocol, *(str(v) for v in size)] + ([str(cell[0]), str(cell[1])] if cell else [])
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return {k: (int(w), int(h)) for k, w, h in (line.split() for line in out.splitlines())}


def check_shot(shot_path, pcx, tool, protocol, size, mode, cell=None, own_size=False):
    """None when the screenshot shows the picture as it should, else what is wrong.
      exact    the picture, scaled by picking pixels, pixel for pixel (1 % fuzz)
      palette  only the picture's 16 colours
      symbols  block symbols whose mean colour is the picture's within 3 %
      region   for a terminal whose background we cannot set (st, black around the
               picture's own black): the cells the fitted symbol picture covers, from the
               window's border in, have the picture's mean colour within 3 %
    Every mode but region checks the fitted size (symbols within a cell, sixel within its
    last band). own_size: a picture of the user's own, shown at its own size."""
    picture, palette = expected_picture(pcx, own_size)
    own = picture.size if own_size else None
    shot = terminal_area(image(shot_path), size)
    if mode == "region":
        border = ((shot.size[0] - size[2]) // 2, (shot.size[1] - size[3]) // 2)
        fit = fitted(tool, protocol, size, (size[2] // size[0], size[3] // size[1]), own)
        cw, ch = fit["cell"]
        w, h = fit["picture"][0] * cw, fit["picture"][1] * ch
        region = shot.crop((border[0], border[1], border[0] + w, border[1] + h))
        want_mean, got = mean_colour(picture), mean_colour(region)
        if not colours_near(want_mean, got, 0.03):
            return f"mean colour {got} of the {w} x {h} picture area, the picture's {want_mean}"
        # Below the picture, at least a row of cells is blank: the picture's size is right.
        below = shot.crop((border[0], border[1] + h + ch // 2, border[0] + w, border[1] + size[3] - ch))
        if below.size[1] > 0 and max(max(b) for b in below.getextrema()) > 24:
            return "the picture reaches below its fitted size"
        return None
    box = not_background(shot)
    if box is None:
        return "nothing but the background"
    left, top, right, bottom = box
    width, height = right - left, bottom - top
    if protocol == "symbols" and cell is None:
        # The cell the terminal tells in its answers; its window holds whole cells.
        cell = (shot.size[0] // size[0], shot.size[1] // size[1])
    fit = fitted(tool, protocol, size, cell, own)
    if protocol == "symbols":
        cw, ch = fit["cell"]
        want = (fit["picture"][0] * cw, fit["picture"][1] * ch)
        near = abs(width - want[0]) <= cw + 2 and abs(height - want[1]) <= ch + 2
    else:
        want = fit["picture"]
        # A sixel picture ends in a whole band of six rows.
        near = abs(width - want[0]) <= 2 and 0 <= want[1] + 5 - height <= 7
    if not near:
        return f"the picture is {width} x {height} at {left},{top}, not {want[0]} x {want[1]} ({fit})"
    if height > fit["room"][1] and protocol != "symbols":
        return "the picture reaches the last line"
    region = shot.crop(box)
    if mode in ("exact", "palette"):
        stray = stray_pixels(region, palette)
        if stray:
            return f"{stray} pixels of colours the picture does not hold"
    if mode == "exact":
        w, h = want
        diff = different_pixels(shot.crop((left, top, left + w, top + h)), picked(picture, w, h))
        if diff:
            return f"{diff} pixels differ from the picture at {w} x {h}"
    if mode == "symbols":
        want_mean, got = mean_colour(picture), mean_colour(region)
        if not colours_near(want_mean, got, 0.03):
            return f"mean colour {got}, the picture's {want_mean}"
    return None


def terminal_area(shot, size):
    """The screenshot without a tool bar above the terminal (Konsole): the terminal is the
    window's bottom where the tty driver reports its height in pixels."""
    if size and size[3] and shot.size[1] > size[3] + 16:
        return shot.crop((0, shot.size[1] - size[3], shot.size[0], shot.size[1]))
    return shot


def background_only(shot_path, size=None, bg=BACKGROUND):
    """Whether at most the cursor's cell differs from the background."""
    return differing_pixels(terminal_area(image(shot_path), size), bg) < 2000
