"""The embedded PCX as the VGA shows it, for the end-to-end checks of picshow.

expected_picture(pcx_path) gives the 800 x 600 indexed picture (the file's rows on top,
colour 0 below, or the file's own size for a picture of the user's own; each colour's 8-bit header value cut to the DAC's 6 bits and widened to 8)
and its 16 colours.
"""
from PIL import Image


def expected_picture(pcx_path, own_size=False):
    """With own_size, a picture of the user's own: shown at its own size, not inside the
    800 x 600 screen."""
    src = Image.open(pcx_path)
    src.load()
    pal = open(pcx_path, 'rb').read()[16:64]
    vga = [((pal[i] // 4) * 255 + 31) // 63 for i in range(48)]
    index = src.convert('P') if src.mode != 'P' else src
    w, h = index.size
    out = Image.new('P', (min(w, 800), min(h, 600)) if own_size else (800, 600), 0)
    out.paste(index.crop((0, 0, min(w, 800), min(h, 600))), (0, 0))
    out.putpalette(vga + [0] * (768 - 48))
    return out, [tuple(vga[3 * i:3 * i + 3]) for i in range(16)]


def blocks_pcx(width=400, height=296):
    """A 16-colour PCX of the user's kind (4 one-bit planes, run-length coded): a 4 x 4 grid
    of blocks in colours 0-15, each colour a different one in the header's palette, so that a
    picture shown in the wrong colours, places or size differs from it."""
    header = bytearray(128)
    header[0:4] = bytes((10, 5, 1, 1))
    header[8:12] = (width - 1).to_bytes(2, "little") + (height - 1).to_bytes(2, "little")
    for i in range(1, 16):  # colour 0 black, as the screen around the picture is
        header[16 + 3 * i:19 + 3 * i] = bytes(((i * 4 + 8) * 4 % 256, (i * 37 % 64) * 4, (63 - i * 3) * 4))
    header[65] = 4
    line = (width + 15) // 16 * 2  # bytes a plane's line, even
    header[66:68] = line.to_bytes(2, "little")
    header[68] = 1
    data = bytearray()
    for y in range(height):
        colours = [4 * (4 * y // height) + min(3, 4 * x // width) for x in range(line * 8)]
        for plane in range(4):
            row = bytearray(line)
            for x in range(min(width, line * 8)):
                if colours[x] >> plane & 1:
                    row[x // 8] |= 0x80 >> (x % 8)
            for b in row:
                data += bytes((0xC1, b))
    return bytes(header) + bytes(data)
