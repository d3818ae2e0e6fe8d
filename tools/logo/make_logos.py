#!/usr/bin/env python3
"""Writes the two report logos data/ClrLogo.bmp and data/BWLogo.bmp: 24-bit bitmaps of 300 x 144
pixels (the 1.0 x 0.48 in box of the report at 300 dpi), a framed banner with a bullet outline
and the letter Q drawn from simple shapes. Run: python3 tools/logo/make_logos.py data/"""
import math
import struct
import sys

W, H = 300, 144


def render(colour):
    navy = (0x1F, 0x3A, 0x6E) if colour else (0, 0, 0)
    brass = (0xC8, 0x96, 0x28) if colour else (0x60, 0x60, 0x60)
    white = (255, 255, 255)
    px = [[white for _ in range(W)] for _ in range(H)]

    def put(x, y, c):
        if 0 <= x < W and 0 <= y < H:
            px[y][x] = c

    # frame
    for x in range(W):
        for t in range(4):
            put(x, t, navy)
            put(x, H - 1 - t, navy)
    for y in range(H):
        for t in range(4):
            put(t, y, navy)
            put(W - 1 - t, y, navy)
    # ring of the Q
    cx, cy, r1, r2 = 72, 72, 50, 36
    for y in range(H):
        for x in range(150):
            d = math.hypot(x - cx, y - cy)
            if r2 <= d <= r1:
                put(x, y, navy)
    # tail of the Q
    for t in range(-6, 7):
        for s in range(0, 40):
            put(int(cx + 18 + s * 0.8 + t * 0.6), int(cy + 18 + s * 0.8 - t * 0.6), navy)
    # bullet: a case and a pointed head to the right
    for y in range(56, 89):
        for x in range(150, 230):
            put(x, y, brass)
    for x in range(230, 285):
        half = 16 * (1 - ((x - 230) / 55.0) ** 1.6)
        for y in range(int(72 - half), int(72 + half) + 1):
            put(x, y, navy)
    for y in range(52, 93):
        for x in range(146, 152):
            put(x, y, navy)
    return px


def write_bmp(path, px):
    row = (W * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(H - 1, -1, -1):
        line = bytearray()
        for (r, g, b) in px[y]:
            line += bytes((b, g, r))
        line += b"\0" * (row - W * 3)
        data += line
    header = b"BM" + struct.pack("<IHHI", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 11811, 11811, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "data/"
    if not out.endswith("/"):
        out += "/"
    write_bmp(out + "ClrLogo.bmp", render(True))
    write_bmp(out + "BWLogo.bmp", render(False))
