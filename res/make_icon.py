#!/usr/bin/env python3
"""Draws MSGSCOUT_ICON, a magnifying glass over a list sheet, from one set of
shapes, and writes:

- msgscout.ico: one 32 x 32 image in 16 colours, the window's own icon, drawn
  pixel by pixel as on the original system;
- icons/hicolor/scalable/apps/msgscout.svg: the same shapes as a vector, for
  menus and docks that scale;
- icons/hicolor/NxN/apps/msgscout.png for N in 16, 24, 32, 48, 64, 128, 256:
  the vector's shapes rendered at each size, smoothed by sampling each pixel
  many times.

Standard library only; run it from any folder: the files land beside this
script."""

import math
import os
import struct
import sys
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

# The picture's geometry, in the 32 x 32 grid of the window's icon; the pixel
# image and the vector both follow it.
SHEET = (2, 1, 22, 28, 6)  # left, top, right, bottom column/row, fold size
ROW_TOPS = range(5, 27, 3)


def name_end(row):
    """Where the name bar of the sheet's row ends, so that the rows differ."""
    return 11 + (row * 5) % 6


NUMBER_BAR = (14, 18)  # columns of the number, end excluded
LENS = (19.5, 17.5, 8.0, 6.2)  # centre x, y, rim radius, glass radius
HANDLE = (5.6, 7.0, 2.3, 1.3)  # start off the centre (along x and y), length, outer and core radius
PNG_SIZES = (16, 24, 32, 48, 64, 128, 256)


def draw():
    """The picture as rows of palette indices, CLEAR where the desktop shows."""
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    # The sheet: a page of rows, name then number, with its top right corner folded.
    left, top, right, bottom, fold = SHEET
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
    for row, y in enumerate(ROW_TOPS):
        for x in range(5, name_end(row)):
            px[y][x] = NAVY
        for x in range(*NUMBER_BAR):
            if px[y][x] == WHITE:
                px[y][x] = GRAY

    # The magnifying glass: a round lens with a dark rim and a handle to the lower right.
    cx, cy, outer, inner = LENS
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
    start, length, thick, core = HANDLE
    for t in range(0, int(length * 10)):
        s = t / 10.0
        hx, hy = cx + start + s * 0.7071, cy + start + s * 0.7071
        for dy in range(-2, 3):
            for dx in range(-2, 3):
                x, y = int(hx + dx), int(hy + dy)
                if 0 <= x < SIZE and 0 <= y < SIZE and math.hypot(x + 0.5 - hx, y + 0.5 - hy) <= thick:
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) > outer:
                        inside = math.hypot(x + 0.5 - hx, y + 0.5 - hy) <= core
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


def png_bytes(rgba_rows):
    """A PNG of rows of (red, green, blue, alpha) pixels."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = bytearray()
    for row in rgba_rows:
        raw.append(0)  # no filter
        for pixel in row:
            raw += bytes(pixel)
    ihdr = struct.pack('>IIBBBBB', len(rgba_rows[0]), len(rgba_rows), 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')


# The vector: the same picture as shapes in the 32-unit grid, painted in order.
# Each shape is a tuple; the kinds are:
#   ('polygon', points, fill, stroke, stroke width)
#   ('rect', x0, y0, x1, y1, colour)
#   ('disc', cx, cy, r, colour)
#   ('line', x0, y0, x1, y1, width, colour)       with round ends
#   ('arc', cx, cy, r, width, from, to, colour)    angles in degrees, y down
#   ('inside', cx, cy, r, shapes)                  shapes clipped to a disc
def shapes():
    left, top, right, bottom, fold = SHEET
    cx, cy, outer, inner = LENS
    start, length, thick, core = HANDLE
    # Pixel column x covers x to x + 1: a one-unit line of pixels is a stroke
    # along the middle of them.
    l, t, r, b = left + 0.5, top + 0.5, right + 0.5, bottom + 0.5
    outline = [(l, t), (r - fold, t), (r, t + fold), (r, b), (l, b)]
    flap = [(r - fold, t), (r - fold, t + fold), (r, t + fold)]
    names = [('rect', 5, y, name_end(row), y + 1, NAVY) for row, y in enumerate(ROW_TOPS)]
    numbers = [('rect', NUMBER_BAR[0], y, NUMBER_BAR[1], y + 1, GRAY) for y in ROW_TOPS]
    tinted = [(s[0], *s[1:-1], TEAL) for s in numbers]
    hx, hy = cx + start, cy + start
    d = length * 0.7071
    return (
        [('polygon', outline, WHITE, BLACK, 1.0), ('polygon', flap, SILVER, BLACK, 1.0)]
        + names + numbers
        + [('line', hx, hy, hx + d, hy + d, 2 * thick, BLACK),
           ('line', hx, hy, hx + d, hy + d, 2 * core, OLIVE),
           ('disc', cx, cy, outer, BLACK),
           ('disc', cx, cy, inner, AQUA),
           # Through the glass the sheet shows tinted.
           ('inside', cx, cy, inner, [('polygon', outline, None, TEAL, 1.0)] + names + tinted),
           ('arc', cx - 2.5, cy - 2.5, 1.8, 1.2, 180, 270, WHITE)]
    )


def hex_colour(index):
    return '#%02x%02x%02x' % PALETTE[index]


def svg_text():
    def element(shape):
        kind = shape[0]
        if kind == 'polygon':
            _, points, fill, stroke, width = shape
            path = ' '.join('%g,%g' % p for p in points)
            return ('<polygon points="%s" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="miter"/>'
                    % (path, hex_colour(fill) if fill is not None else 'none', hex_colour(stroke), width))
        if kind == 'rect':
            _, x0, y0, x1, y1, colour = shape
            return '<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>' % (x0, y0, x1 - x0, y1 - y0, hex_colour(colour))
        if kind == 'disc':
            _, x, y, radius, colour = shape
            return '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (x, y, radius, hex_colour(colour))
        if kind == 'line':
            _, x0, y0, x1, y1, width, colour = shape
            return ('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>'
                    % (x0, y0, x1, y1, hex_colour(colour), width))
        if kind == 'arc':
            _, x, y, radius, width, a0, a1, colour = shape
            p0 = (x + radius * math.cos(math.radians(a0)), y + radius * math.sin(math.radians(a0)))
            p1 = (x + radius * math.cos(math.radians(a1)), y + radius * math.sin(math.radians(a1)))
            return ('<path d="M %g %g A %g %g 0 0 1 %g %g" fill="none" stroke="%s" stroke-width="%g"/>'
                    % (round(p0[0], 4), round(p0[1], 4), radius, radius, round(p1[0], 4), round(p1[1], 4),
                       hex_colour(colour), width))
        if kind == 'inside':
            _, x, y, radius, inner_shapes = shape
            return ('<clipPath id="glass"><circle cx="%g" cy="%g" r="%g"/></clipPath>\n<g clip-path="url(#glass)">\n%s\n</g>'
                    % (x, y, radius, '\n'.join(element(s) for s in inner_shapes)))
        raise ValueError(kind)

    body = '\n'.join(element(s) for s in shapes())
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!-- MSGSCOUT_ICON as a vector; written by res/make_icon.py -->\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            + body + '\n</svg>\n')


def distance_to_segment(px, py, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))


def inside_polygon(px, py, points):
    inside = False
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def colour_at(x, y, painted):
    """The palette index the shapes paint at the point, or None for clear."""
    colour = None
    for shape in painted:
        kind = shape[0]
        if kind == 'polygon':
            _, points, fill, stroke, width = shape
            edges = zip(points, points[1:] + points[:1])
            if any(distance_to_segment(x, y, *p0, *p1) <= width / 2 for p0, p1 in edges):
                colour = stroke
            elif fill is not None and inside_polygon(x, y, points):
                colour = fill
        elif kind == 'rect':
            _, x0, y0, x1, y1, c = shape
            if x0 <= x < x1 and y0 <= y < y1:
                colour = c
        elif kind == 'disc':
            _, cx, cy, radius, c = shape
            if math.hypot(x - cx, y - cy) <= radius:
                colour = c
        elif kind == 'line':
            _, x0, y0, x1, y1, width, c = shape
            if distance_to_segment(x, y, x0, y0, x1, y1) <= width / 2:
                colour = c
        elif kind == 'arc':
            _, cx, cy, radius, width, a0, a1, c = shape
            angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
            if abs(math.hypot(x - cx, y - cy) - radius) <= width / 2 and a0 <= angle <= a1:
                colour = c
        elif kind == 'inside':
            _, cx, cy, radius, inner_shapes = shape
            if math.hypot(x - cx, y - cy) <= radius:
                inner = colour_at(x, y, inner_shapes)
                if inner is not None:
                    colour = inner
    return colour


def render(size):
    """The vector at size x size pixels, each pixel the mean of k x k samples."""
    k = max(2, 256 // size)
    unit = 32.0 / size
    painted = shapes()
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            red = green = blue = alpha = 0
            for sy in range(k):
                for sx in range(k):
                    index = colour_at((px + (sx + 0.5) / k) * unit, (py + (sy + 0.5) / k) * unit, painted)
                    if index is not None:
                        r, g, b = PALETTE[index]
                        red, green, blue, alpha = red + r, green + g, blue + b, alpha + 1
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:  # the colour of what covers the pixel, its share as the alpha
                row.append((round(red / alpha), round(green / alpha), round(blue / alpha), round(255 * alpha / (k * k))))
        rows.append(row)
    return rows


def outputs():
    """Every file this script writes, as (path below res/, bytes)."""
    files = [('msgscout.ico', ico_bytes(draw())),
             ('icons/hicolor/scalable/apps/msgscout.svg', svg_text().encode())]
    for size in PNG_SIZES:
        files.append(('icons/hicolor/%dx%d/apps/msgscout.png' % (size, size), png_bytes(render(size))))
    return files


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if sys.argv[1:] == ['--check']:
        # Whether the files in res/ are what this script draws (the tests ask).
        stale = [name for name, data in outputs()
                 if not os.path.exists(os.path.join(here, name))
                 or open(os.path.join(here, name), 'rb').read() != data]
        for name in stale:
            print('res/%s differs from what res/make_icon.py draws' % name)
        sys.exit(1 if stale else 0)
    for name, data in outputs():
        path = os.path.join(here, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
