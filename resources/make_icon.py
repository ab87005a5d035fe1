#!/usr/bin/env python3
"""Draws the application icon, resources/quorvane.ico: a 32x32 gold cash coin
with a square hole, in 24-bit colour with a transparency mask.

Run from the project root: python3 resources/make_icon.py
Pass --png FILE to also write an enlarged preview.
"""
import math
import struct
import sys
import zlib

SIZE = 32
CENTRE = (SIZE - 1) / 2
OUTER, RIM, INNER_RING = 15.6, 13.6, 11.4
HOLE = 4.5  # half the side of the square hole
HOLE_RIM = 6.5

RIM_DARK = (120, 78, 12)
GOLD = (232, 178, 36)
GOLD_LIGHT = (255, 226, 120)
RING = (170, 112, 18)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def pixel(x, y):
    """Colour at (x, y), top-left origin, or None for transparent."""
    dx, dy = x - CENTRE, y - CENTRE
    r = math.hypot(dx, dy)
    if r > OUTER or (abs(dx) < HOLE and abs(dy) < HOLE):
        return None
    if r > RIM:
        return RIM_DARK
    if abs(r - INNER_RING) < 0.6:
        return RING
    if max(abs(dx), abs(dy)) < HOLE_RIM:
        return RING  # the raised square rim around the hole
    # Light from the top left.
    light = max(0.0, min(1.0, 0.5 - (dx + dy) / (4 * RIM)))
    return mix(GOLD, GOLD_LIGHT, light)


def ico_bytes():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    colour = b"".join(  # bottom-up rows of BGR
        bytes(c for p in row for c in (reversed(p) if p else (0, 0, 0))) for row in reversed(rows))
    mask = b"".join(  # bottom-up rows of 1-bit transparency, 1 = see-through
        sum((p is None) << (31 - x) for x, p in enumerate(row)).to_bytes(4, "big")
        for row in reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 24, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + entry + image, rows


def png_bytes(rows, scale=8):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data))

    raw = b""
    for row in rows:
        line = b"".join(bytes(p or (255, 255, 255)) * scale for p in row)
        raw += (b"\0" + line) * scale
    head = struct.pack(">IIBBBBB", SIZE * scale, SIZE * scale, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def main():
    ico, rows = ico_bytes()
    with open("resources/quorvane.ico", "wb") as file:
        file.write(ico)
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        with open(sys.argv[2], "wb") as file:
            file.write(png_bytes(rows))


if __name__ == "__main__":
    main()
