#!/usr/bin/env python3
"""Draws the application icon, a gold cash coin with a square hole:
resources/quorvane.ico at 32x32, in 24-bit colour with a transparency mask,
and the web page's icons at the sizes phones ask for (resources/web/icon-N.png,
smoothed, in a palette with transparency: the site's largest files after the
program, they are kept small).

Run from the project root: python3 resources/make_icon.py
Pass --png FILE to also write an enlarged preview of the 32x32 icon.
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
WEB_SIZES = (192, 512)  # the home-screen icons phones ask a web app for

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


def png(size, colour_type, raw, extra_chunks=()):
    """A PNG of size x size pixels from its filtered rows (colour type 2: RGB,
    3: palette, whose PLTE and tRNS chunks come in extra_chunks)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data))

    head = struct.pack(">IIBBBBB", size, size, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) +
            b"".join(chunk(kind, data) for kind, data in extra_chunks) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def preview_bytes(rows, scale=8):
    raw = b""
    for row in rows:
        line = b"".join(bytes(p or (255, 255, 255)) * scale for p in row)
        raw += (b"\0" + line) * scale
    return png(SIZE * scale, 2, raw)


def smooth_png_bytes(size, samples=2, quantum=8):
    """The coin drawn at size x size: each pixel averages samples x samples
    points of the 32x32 drawing, so that edges blend into transparency. Each
    colour is rounded to a multiple of quantum, which leaves well under 256 of
    them (a palette), with the gradient's steps too small to see."""
    palette = {}  # (r, g, b, alpha) -> index, in order of first use
    raw = bytearray()
    step = SIZE / size / samples
    for y in range(size):
        raw.append(0)
        for x in range(size):
            # Sample points in the drawing's coordinates, where pixel() puts
            # the centre of pixel (0, 0) at 0.
            hits = [pixel((x * samples + i + 0.5) * step - 0.5, (y * samples + j + 0.5) * step - 0.5)
                    for j in range(samples) for i in range(samples)]
            hits = [colour for colour in hits if colour]
            colour = (0, 0, 0, 0)
            if hits:
                colour = tuple(min(255, quantum * round(sum(c[k] for c in hits) / len(hits) / quantum))
                               for k in range(3)) + (round(255 * len(hits) / samples**2),)
            raw.append(palette.setdefault(colour, len(palette)))
    assert len(palette) <= 256
    plte = b"".join(bytes(colour[:3]) for colour in palette)
    trns = bytes(colour[3] for colour in palette)
    return png(size, 3, bytes(raw), ((b"PLTE", plte), (b"tRNS", trns)))


def main():
    ico, rows = ico_bytes()
    with open("resources/quorvane.ico", "wb") as file:
        file.write(ico)
    for size in WEB_SIZES:
        with open(f"resources/web/icon-{size}.png", "wb") as file:
            file.write(smooth_png_bytes(size))
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        with open(sys.argv[2], "wb") as file:
            file.write(preview_bytes(rows))


if __name__ == "__main__":
    main()
