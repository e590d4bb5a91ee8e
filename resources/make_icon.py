#!/usr/bin/env python3
"""Makes kivo.ico from the pixel map kivo-icon.txt.

The icon holds three images: 32x32 at 32 bits (with alpha), 16x16 at 24 bits
and 32x32 at 24 bits; the 24-bit images take their transparency from the mask.
"""
import struct
import sys
from pathlib import Path

PALETTE = {  # pixel map letter -> (r, g, b, alpha)
    '.': (0, 0, 0, 0),
    'D': (20, 60, 140, 255),
    'B': (40, 110, 210, 255),
    'W': (255, 255, 255, 255),
    'Y': (250, 200, 40, 255),
}


def read_map(path):
    rows = [r for r in Path(path).read_text().splitlines() if r]
    assert len(rows) == 32 and all(len(r) == 32 for r in rows), 'need a 32x32 map'
    return [[PALETTE[c] for c in r] for r in rows]


def shrink(pixels):
    """16x16 by averaging each 2x2 block; a block is opaque when most of it is."""
    out = []
    for y in range(16):
        row = []
        for x in range(16):
            block = [pixels[2 * y + j][2 * x + i] for j in (0, 1) for i in (0, 1)]
            solid = [p for p in block if p[3]]
            if len(solid) < 2:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(sum(p[k] for p in solid) // len(solid) for k in range(3)) + (255,))
        out.append(row)
    return out


def dib(pixels, bits):
    size = len(pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(pixels):           # bottom-up
        line = bytearray()
        for r, g, b, a in row:
            if bits == 32:
                line += bytes((b, g, r, a))
            else:
                line += bytes((b, g, r) if a else (0, 0, 0))
        while len(line) % 4:
            line.append(0)
        xor += line
    mask = bytearray()
    for row in reversed(pixels):
        bitsrow = 0
        line = bytearray()
        for x, (_, _, _, a) in enumerate(row):
            bitsrow = (bitsrow << 1) | (0 if a else 1)
            if x % 8 == 7:
                line.append(bitsrow)
                bitsrow = 0
        while len(line) % 4:
            line.append(0)
        mask += line
    return header + bytes(xor) + bytes(mask)


def main(src, dst):
    big = read_map(src)
    images = [(32, 32, dib(big, 32)), (16, 24, dib(shrink(big), 24)), (32, 24, dib(big, 24))]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    Path(dst).write_bytes(out)


if __name__ == '__main__':
    here = Path(__file__).resolve().parent
    main(sys.argv[1] if len(sys.argv) > 1 else here / 'kivo-icon.txt',
         sys.argv[2] if len(sys.argv) > 2 else here / 'kivo.ico')
