#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the console's icon (TestTKVWin.ico, 16 and 32 pixels, 32-bit with
alpha): a blue card with a gold chip on its left half, the picture the
Linux dialog draws at run time. Run it again only to change the picture:

    python3 testconsole/win/make-icon.py testconsole/win/TestTKVWin.ico
"""
import struct
import sys

CARD_EDGE = (20, 50, 120)
CARD = (40, 90, 190)
CHIP_EDGE = (140, 100, 20)
CHIP = (230, 180, 50)


def inside_rounded(x, y, left, top, width, height, radius):
    """Whether pixel (x, y) lies in the rounded rectangle."""
    right, bottom = left + width - 1, top + height - 1
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def on_edge(x, y, shape):
    return any(not shape(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))


def pixels(size):
    """Rows top first, each pixel (r, g, b, a)."""
    margin = size // 16
    card_height = size * 11 // 16
    top = (size - card_height) // 2
    chip = size // 4

    def card(x, y):
        return inside_rounded(x, y, margin, top, size - 2 * margin, card_height, size // 10)

    def chip_shape(x, y):
        return inside_rounded(x, y, size // 5, top + (card_height - chip) // 2, chip * 5 // 4,
                              chip, max(1, size // 20))

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if chip_shape(x, y):
                colour = CHIP_EDGE if on_edge(x, y, chip_shape) else CHIP
            elif card(x, y):
                colour = CARD_EDGE if on_edge(x, y, card) else CARD
            else:
                row.append((0, 0, 0, 0))
                continue
            row.append(colour + (255,))
        rows.append(row)
    return rows


def icon_image(size):
    """One image of the icon file: a BITMAPINFOHEADER of twice the height, the
    colour rows bottom first as BGRA, then the 1-bit AND mask."""
    rows = pixels(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = b''
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def icon_file(sizes):
    images = [icon_image(size) for size in sizes]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b''.join(images)


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as out:
        out.write(icon_file([16, 32]))
