#!/usr/bin/env python3
"""Draws samples/sample.bmp, the picture the README opens: a small house
under a sun on a hill, 96 x 64 pixels, 24-bit BMP. Standard library only."""

import math
import struct
import sys

W, H = 96, 64


def colour_at(x, y):
    # Sky: light blue at the horizon, deeper above.
    t = y / H
    r, g, b = int(90 + 110 * t), int(150 + 80 * t), 235
    # Sun, upper right, with a soft rim.
    d = math.hypot(x - 74, y - 14)
    if d < 9:
        r, g, b = 255, 214, 40
    elif d < 11:
        r, g, b = 255, 236, 150
    # Hill: a gentle slope rising to the left.
    hill = 44 - 8 * math.cos((x - 6) / 30)
    if y >= hill:
        shade = (x * 7 + y * 3) % 11 == 0
        r, g, b = (46, 120, 40) if shade else (70, 158, 58)
    # House: walls, a red roof, a door and a window.
    if 18 <= x < 42 and 34 <= y < 52:
        r, g, b = 236, 226, 196
        if 27 <= x < 33 and 42 <= y < 52:
            r, g, b = 110, 62, 30
        if 35 <= x < 40 and 38 <= y < 43:
            r, g, b = 120, 190, 240
    if 14 <= x < 46 and 22 <= y < 34 and abs(x - 30) <= (y - 22) * 4 / 3 + 2:
        r, g, b = 196, 40, 36
    # A chimney so that no turn or mirror of the picture looks like another.
    if 36 <= x < 40 and 20 <= y < 28:
        r, g, b = 120, 40, 36
    return r, g, b


def bmp_bytes():
    stride = (W * 3 + 3) & ~3
    rows = []
    for y in range(H - 1, -1, -1):
        row = bytearray()
        for x in range(W):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "samples/sample.bmp"
    with open(out, "wb") as f:
        f.write(bmp_bytes())
