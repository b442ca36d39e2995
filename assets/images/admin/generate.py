#!/usr/bin/env python3
"""Writes the two icons of the user-administration panel button (standard library only)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 96
BLUE = (31, 111, 209, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def write_png(name, pixel):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def disc(x, y):
    c = (SIZE - 1) / 2.0
    return (x - c) ** 2 + (y - c) ** 2 <= (SIZE / 2.0 - 1) ** 2


def plus(x, y):
    if not disc(x, y):
        return CLEAR
    c = SIZE // 2
    bar = abs(x - c) <= 5 and 22 <= y <= SIZE - 22 or abs(y - c) <= 5 and 22 <= x <= SIZE - 22
    return WHITE if bar else BLUE


def left(x, y):
    if not disc(x, y):
        return CLEAR
    c = SIZE // 2
    shaft = abs(y - c) <= 5 and 26 <= x <= SIZE - 24
    head = 22 <= x <= 50 and abs(y - c) <= (x - 22) * 0.9 and abs(y - c) >= (x - 22) * 0.9 - 11
    return WHITE if shaft or head else BLUE


write_png("add.png", plus)
write_png("left.png", left)
