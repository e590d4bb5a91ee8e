#!/usr/bin/env python3
"""Makes kivo.ico from the pixel map kivo-icon.txt.

The icon holds 32x32 at 32 bits (with alpha), 16x16 at 24 bits and 32x32 at
24 bits (the 24-bit images take their transparency from the mask), then, at
32 bits, the sizes of the other display scales: 20 and 24 (small icons at
125 % and 150 %), 40, 48 and 64 (large icons at 125 %, 150 % and 200 %).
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


def resample(pixels, size):
    """size x size by the area each new pixel covers of the map, colour
    weighted by opacity; exact when size is a multiple of the map's."""
    n = len(pixels)
    out = []
    for y in range(size):
        row = []
        y0, y1 = y * n / size, (y + 1) * n / size
        for x in range(size):
            x0, x1 = x * n / size, (x + 1) * n / size
            total = [0.0, 0.0, 0.0, 0.0]
            area = 0.0
            for sy in range(int(y0), min(n, int(y1) + 1)):
                h = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(n, int(x1) + 1)):
                    w = min(x1, sx + 1) - max(x0, sx)
                    if w <= 0 or h <= 0:
                        continue
                    r, g, b, a = pixels[sy][sx]
                    weight = w * h
                    total[0] += r * a * weight
                    total[1] += g * a * weight
                    total[2] += b * a * weight
                    total[3] += a * weight
                    area += weight
            alpha = total[3] / area
            if alpha < 1:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(total[k] / total[3]) for k in range(3)) + (round(alpha),))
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
    images += [(size, 32, dib(resample(big, size), 32)) for size in (20, 24, 40, 48, 64)]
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
