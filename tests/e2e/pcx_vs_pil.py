#!/usr/bin/python3
"""The planes after picshow's decoder, read as pixels, equal PIL's decoding of the same
PCX file: the embedded picture and a few pictures made here.

usage: pcx_vs_pil.py PLANES_DUMP_TOOL WORK_DIR
"""
import os
import random
import subprocess
import sys

from PIL import Image


def encode(pixels, width, rows, cross_lines=False):
    """A 4-plane PCX of colour numbers (width a row, width <= 800), each plane line as
    many bytes as the width needs, rounded up to even. With cross_lines, runs go on
    across the plane lines of a row, as some writers do."""
    line_bytes = ((width + 7) // 8 + 1) // 2 * 2
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, 1])
    header[8:10] = (width - 1).to_bytes(2, "little")
    header[10:12] = (rows - 1).to_bytes(2, "little")
    rng = random.Random(width * 1000 + rows)
    header[16:64] = bytes(rng.randrange(256) for _ in range(48))
    header[65] = 4
    header[66:68] = line_bytes.to_bytes(2, "little")
    lines = []
    for y in range(rows):
        for p in range(4):
            line = bytearray(line_bytes)
            for x in range(width):
                if pixels[y * width + x] >> p & 1:
                    line[x // 8] |= 0x80 >> (x % 8)
            lines.append(bytes(line))
    data = bytearray()
    chunks = [b"".join(lines[i : i + 4]) for i in range(0, len(lines), 4)] if cross_lines else lines
    for chunk in chunks:
        i = 0
        while i < len(chunk):
            n = 1
            while i + n < len(chunk) and chunk[i + n] == chunk[i] and n < 63:
                n += 1
            if n > 1 or chunk[i] >= 0xC0:
                data += bytes([0xC0 + n, chunk[i]])
            else:
                data.append(chunk[i])
            i += n
    return bytes(header) + bytes(data)


def picture(width, rows, seed):
    rng = random.Random(seed)
    pixels = []
    while len(pixels) < width * rows:
        n = rng.randrange(1, 600)
        if rng.randrange(3) == 0:
            pixels += [rng.randrange(16) for _ in range(n)]
        else:
            pixels += [rng.randrange(16)] * n
    return pixels[: width * rows]


def compare(name, tool_args, pcx_path):
    raw_path = pcx_path + ".raw"
    if "--embedded" not in tool_args:
        subprocess.run(tool_args + [raw_path], check=True)
    with open(raw_path, "rb") as f:
        raw = f.read()
    image = Image.open(pcx_path)
    if image.mode != "P":
        print(f"{name}: PIL decodes mode {image.mode}")
        return False
    width, rows = image.size
    want = image.tobytes()
    if len(raw) != 800 * rows:
        print(f"{name}: {len(raw)} bytes of pixels for {rows} rows")
        return False
    got = b"".join(raw[y * 800 : y * 800 + width] for y in range(rows))
    if got != want:
        first = next(i for i in range(len(want)) if got[i] != want[i])
        print(f"{name}: pixel {first % width},{first // width} is {got[first]}, PIL says {want[first]}")
        return False
    print(f"{name}: {width} x {rows} equal")
    return True


def main():
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    ok = True

    pcx = os.path.join(work, "embedded.pcx")
    subprocess.run([tool, "--embedded", pcx + ".raw", pcx], check=True)
    ok &= compare("embedded picture", ["--embedded"], pcx)

    for name, width, rows, cross in [
        ("full screen", 800, 600, False),
        ("three rows", 800, 3, False),
        ("narrower than the screen", 640, 40, False),
        ("runs across plane lines", 800, 20, True),
    ]:
        pcx = os.path.join(work, name.replace(" ", "_") + ".pcx")
        with open(pcx, "wb") as f:
            f.write(encode(picture(width, rows, len(name)), width, rows, cross))
        ok &= compare(name, [tool, pcx], pcx)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
