#!/usr/bin/env python3
"""Draws the program's icon (a pointer's dot and ring on a rounded square) at the sizes the
desktop uses, as PNG files. Standard library only.

    packaging/make-icon.py src/App/resources/logo
"""
import math
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
BACKGROUND_TOP = (0x1F, 0x7A, 0x8C)
BACKGROUND_BOTTOM = (0x12, 0x4E, 0x66)


def coverage(x, y, size):
    """Colour and alpha of one point in unit coordinates (0..1)."""
    radius = 0.2  # corner radius of the square
    dx = max(radius - x, 0.0, x - (1.0 - radius))
    dy = max(radius - y, 0.0, y - (1.0 - radius))
    if dx * dx + dy * dy > radius * radius:
        return None
    t = y
    colour = tuple(BACKGROUND_TOP[i] * (1 - t) + BACKGROUND_BOTTOM[i] * t for i in range(3))
    r = math.hypot(x - 0.5, y - 0.5)
    ring_outer, ring_inner, dot = 0.34, 0.26 if size >= 32 else 0.22, 0.12 if size >= 32 else 0.14
    if r <= dot or ring_inner <= r <= ring_outer:
        colour = (255.0, 255.0, 255.0)
    return colour


def render(size):
    samples = 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = coverage((px + (sx + 0.5) / samples) / size,
                                 (py + (sy + 0.5) / samples) / size, size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row += bytes(int(round(acc[i] / hits)) for i in range(3))
                row.append(int(round(255 * hits / (samples * samples))))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for size in SIZES:
        with open(f"{folder}/pelorin-{size}.png", "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
