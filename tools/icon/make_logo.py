#!/usr/bin/env python3
"""Draws the console's window icon (a gimbal ring around a lens) and writes
resources/logo.ico, one 32-bit PNG image per size inside an ICO container, and
the PNG icons the Linux package installs, packaging/icons/<size>.png.

    tools/icon/make_logo.py [ICO [PNG_FOLDER]]"""
import math
import os
import struct
import sys
import zlib


def png(size):
    rows = []
    c = (size - 1) / 2.0
    for y in range(size):
        row = bytearray([0])  # filter type none
        for x in range(size):
            r = math.hypot(x - c, y - c) / (size / 2.0)
            if r > 0.96:
                px = (0, 0, 0, 0)
            elif r > 0.80:
                px = (32, 96, 160, 255)      # outer ring
            elif r > 0.52:
                px = (235, 240, 245, 255)    # housing
            elif r > 0.30:
                px = (40, 40, 48, 255)       # lens barrel
            else:
                px = (90, 170, 230, 255)     # glass
            row += bytes(px)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "resources/logo.ico"
    png_folder = sys.argv[2] if len(sys.argv) > 2 else "packaging/icons"
    with open(target, "wb") as f:
        f.write(ico([16, 32, 48, 256]))
    # The sizes of the freedesktop hicolor theme that desktops look up most.
    for size in (16, 32, 48, 64, 128, 256):
        with open(os.path.join(png_folder, "%d.png" % size), "wb") as f:
            f.write(png(size))
