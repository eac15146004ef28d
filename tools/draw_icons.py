#!/usr/bin/env python3
"""Draws the folder tree's four 16x16 pictures into resources/ as PNG files."""
import os
import struct
import zlib

T = (0, 0, 0, 0)
K = (40, 40, 40, 255)
Y = (240, 200, 60, 255)
D = (200, 150, 30, 255)
W = (255, 255, 255, 255)
G = (120, 120, 120, 255)
B = (40, 90, 200, 255)
L = (150, 190, 250, 255)


def canvas():
    return [[T] * 16 for _ in range(16)]


def rect(px, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px[y][x] = c


def box(px, x0, y0, x1, y1, fill, edge):
    rect(px, x0, y0, x1, y1, edge)
    rect(px, x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)


def closed_folder():
    px = canvas()
    box(px, 1, 3, 7, 6, Y, K)
    box(px, 1, 5, 14, 13, Y, K)
    return px


def open_folder():
    px = canvas()
    box(px, 1, 3, 7, 6, D, K)
    box(px, 1, 5, 13, 13, D, K)
    # the lid, tilted forward
    for i, y in enumerate(range(8, 14)):
        rect(px, 3 - i // 3, y, 15 - i // 2, y, Y)
    rect(px, 3, 8, 15, 8, K)
    rect(px, 1, 13, 13, 13, K)
    return px


def text_page():
    px = canvas()
    box(px, 3, 1, 12, 14, W, K)
    for y in (4, 6, 8, 10, 12):
        rect(px, 5, y, 10, y, G)
    return px


def module():
    px = canvas()
    box(px, 2, 3, 13, 12, B, K)
    rect(px, 4, 5, 11, 10, L)
    for x in (3, 5, 7, 9, 11):
        rect(px, x, 1, x, 2, G)
        rect(px, x, 13, x, 14, G)
    return px


def png(px):
    raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in px)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, draw in (("open", open_folder), ("close", closed_folder), ("text", text_page),
                       ("pramble", module)):
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(png(draw()))
