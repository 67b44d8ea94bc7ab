#!/usr/bin/env python3
"""Draws MSGSCOUT_ICON, a magnifying glass over a list sheet, and writes it as
msgscout.ico (one 32 x 32 image in 16 colours) and msgscout.png (the same
picture, for desktop themes). Standard library only; run it from any folder:
the files land beside this script."""

import math
import os
import struct
import zlib

SIZE = 32

# The 16 colours of the classic VGA palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, OLIVE, NAVY, TEAL, SILVER, GRAY, YELLOW, AQUA, WHITE = 0, 3, 4, 6, 7, 8, 11, 14, 15
CLEAR = None


def draw():
    """The picture as rows of palette indices, CLEAR where the desktop shows."""
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    # The sheet: a page of rows, name then number, with its top right corner folded.
    left, top, right, bottom, fold = 2, 1, 22, 28, 6
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x - (right - fold) > y - top:
                continue  # cut off by the fold
            edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
            px[y][x] = BLACK if edge else WHITE
    for i in range(fold):  # the folded-over flap
        for x in range(right - fold + i, right - fold + 1 + i):
            px[top + i][x] = BLACK
        for x in range(right - fold, right - fold + i):
            px[top + i][x] = SILVER if px[top + i][x] != BLACK else BLACK
    for x in range(right - fold, right + 1):
        px[top + fold][x] = BLACK
    for y in range(top, top + fold + 1):
        px[y][right - fold] = BLACK
    for row, y in enumerate(range(5, 27, 3)):
        name_end = 11 + (row * 5) % 6
        for x in range(5, name_end):
            px[y][x] = NAVY
        for x in range(14, 18):
            if px[y][x] == WHITE:
                px[y][x] = GRAY

    # The magnifying glass: a round lens with a dark rim and a handle to the lower right.
    cx, cy, outer, inner = 19.5, 17.5, 8.0, 6.2
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= inner:
                # Through the glass the sheet shows tinted; a highlight at the top left.
                hx, hy = x + 0.5 - (cx - 2.5), y + 0.5 - (cy - 2.5)
                if 1.2 <= math.hypot(hx, hy) <= 2.4 and hx < 0.5 and hy < 0.5:
                    px[y][x] = WHITE
                elif px[y][x] in (NAVY, GRAY, BLACK):
                    px[y][x] = NAVY if px[y][x] == NAVY else TEAL
                else:
                    px[y][x] = AQUA
            elif d <= outer:
                px[y][x] = BLACK
    for t in range(0, 70):
        s = t / 10.0
        hx, hy = cx + 5.6 + s * 0.7071, cy + 5.6 + s * 0.7071
        for dy in range(-2, 3):
            for dx in range(-2, 3):
                x, y = int(hx + dx), int(hy + dy)
                if 0 <= x < SIZE and 0 <= y < SIZE and math.hypot(x + 0.5 - hx, y + 0.5 - hy) <= 2.3:
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) > outer:
                        inside = math.hypot(x + 0.5 - hx, y + 0.5 - hy) <= 1.3
                        if inside or px[y][x] != OLIVE:
                            px[y][x] = OLIVE if inside else BLACK
    return px


def ico_bytes(px):
    """One 32 x 32, 4 bits per pixel image: header, palette, colour rows, mask rows."""
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    colour = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bitmaps are stored bottom row first
        row = px[y]
        for x in range(0, SIZE, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            colour.append(hi << 4 | lo)
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if row[x] is None else 0)
        mask += bits.to_bytes(4, 'big')
    image = header + palette + bytes(colour) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png_bytes(px):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = bytearray()
    for row in px:
        raw.append(0)  # no filter
        for index in row:
            if index is None:
                raw += bytes((0, 0, 0, 0))
            else:
                raw += bytes(PALETTE[index]) + b'\xff'
    ihdr = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')


def main():
    px = draw()
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, 'msgscout.ico'), 'wb') as f:
        f.write(ico_bytes(px))
    with open(os.path.join(here, 'msgscout.png'), 'wb') as f:
        f.write(png_bytes(px))


if __name__ == '__main__':
    main()
