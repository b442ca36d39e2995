#!/usr/bin/env python3
"""Writes the small pictures of the widgets demo scene (run from any folder; standard library only)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def near_segment(px, py, ax, ay, bx, by, radius):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius


def box(fill, border, mark=None):
    def pixel(x, y):
        if x < 4 or y < 4 or x >= 60 or y >= 60:
            return border
        if mark and mark(x, y):
            return (255, 255, 255, 255)
        return fill
    return pixel


def check(x, y):
    return near_segment(x, y, 16, 33, 27, 44, 4) or near_segment(x, y, 27, 44, 48, 20, 4)


def slide(colour, bars):
    def pixel(x, y):
        # `bars` white bars across the middle tell the slides apart.
        for i in range(bars):
            left = 24 + i * 28
            if left <= x < left + 16 and 40 <= y < 88:
                return (255, 255, 255, 255)
        return colour
    return pixel


def gradient(x, y):
    t = y / 95.0
    return (int(14 + 20 * t), int(30 + 60 * t), int(51 + 120 * t), 255)


write_png("toggle_on.png", 64, 64, box((46, 160, 90, 255), (20, 90, 50, 255), check))
write_png("toggle_off.png", 64, 64, box((200, 205, 212, 255), (120, 126, 136, 255)))
write_png("slide_1.png", 128, 128, slide((24, 140, 160, 255), 1))
write_png("slide_2.png", 128, 128, slide((220, 120, 40, 255), 2))
write_png("slide_3.png", 128, 128, slide((120, 70, 170, 255), 3))
write_png("backdrop.png", 54, 96, gradient)
