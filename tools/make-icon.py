#!/usr/bin/env python3
"""Draws the demo's 32x32 RGBA icon (a magnifier over a page) and writes it as a
PNG and as a Windows .ico that embeds the same PNG. Standard library only.

Usage: tools/make-icon.py <out.png> <out.ico>
"""
import math
import struct
import sys
import zlib

SIZE = 32


def pixel(x, y):
    # Page: a white sheet with a light-blue border and a few text lines.
    px, py = x + 0.5, y + 0.5
    colour = (0, 0, 0, 0)
    if 4 <= px <= 22 and 2 <= py <= 28:
        colour = (255, 255, 255, 255)
        if px < 5 or px > 21 or py < 3 or py > 27:
            colour = (70, 120, 200, 255)
        elif y in (7, 11, 15, 19) and 7 <= x <= 18:
            colour = (150, 170, 200, 255)
    # Magnifier: a blue ring with a tinted glass and a dark handle.
    cx, cy, r = 19.0, 17.0, 7.0
    d = math.hypot(px - cx, py - cy)
    if d <= r - 2:
        colour = (187, 219, 255, 230)
    elif d <= r:
        colour = (0, 0, 255, 255)
    hx, hy = px - cx, py - cy
    along = (hx + hy) / math.sqrt(2)
    across = abs(hx - hy) / math.sqrt(2)
    if r <= along <= r + 7 and across <= 1.8:
        colour = (40, 40, 60, 255)
    return colour


def png_bytes():
    rows = b"".join(
        b"\x00" + b"".join(struct.pack("BBBB", *pixel(x, y)) for x in range(SIZE))
        for y in range(SIZE))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ico_bytes(png):
    # One entry: 32x32, 32 bits per pixel, the PNG stored as the image data.
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(png), 6 + 16)
    return directory + entry + png


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    png = png_bytes()
    with open(sys.argv[1], "wb") as f:
        f.write(png)
    with open(sys.argv[2], "wb") as f:
        f.write(ico_bytes(png))


if __name__ == "__main__":
    main()
