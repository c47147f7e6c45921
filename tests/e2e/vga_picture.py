"""The embedded PCX as the VGA shows it, for the end-to-end checks of picshow.

expected_picture(pcx_path) gives the 800 x 600 indexed picture (the file's rows on top,
colour 0 below; each colour's 8-bit header value cut to the DAC's 6 bits and widened to 8)
and its 16 colours.
"""
from PIL import Image


def expected_picture(pcx_path):
    src = Image.open(pcx_path)
    src.load()
    pal = open(pcx_path, 'rb').read()[16:64]
    vga = [((pal[i] // 4) * 255 + 31) // 63 for i in range(48)]
    index = src.convert('P') if src.mode != 'P' else src
    w, h = index.size
    out = Image.new('P', (800, 600), 0)
    out.paste(index.crop((0, 0, min(w, 800), min(h, 600))), (0, 0))
    out.putpalette(vga + [0] * (768 - 48))
    return out, [tuple(vga[3 * i:3 * i + 3]) for i in range(16)]
