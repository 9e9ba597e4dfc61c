#!/usr/bin/env python3
"""Compares two X window dumps (xwd) of the game's window, in the coordinates
of the game's 640x480 picture (scaled to fit the window, aspect kept), or
writes a dump as a PNG picture to look at.

    marks_check.py darker BEFORE AFTER X0 Y0 X1 Y1 BY LEAST
        counts the pixels of the rectangle that are at least BY darker
        (summed over red, green and blue) in AFTER than in BEFORE; exits 0
        when there are at least LEAST of them, 1 when not.
    marks_check.py png DUMP OUT.png

Prints what it counted; exits 2 when a dump cannot be read.
"""
import struct
import sys
import zlib

from shot_check import read_xwd


def picture_pixel(width, height, pixel):
    scale = min(width / 640.0, height / 480.0)
    left, top = (width - 640 * scale) / 2, (height - 480 * scale) / 2
    return lambda x, y: pixel(int(left + (x + 0.5) * scale), int(top + (y + 0.5) * scale))


def write_png(path, width, height, pixel):
    rows = b"".join(b"\0" + bytes(v for x in range(width) for v in pixel(x, y)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    try:
        if sys.argv[1] == "png":
            width, height, pixel = read_xwd(sys.argv[2])
            write_png(sys.argv[3], width, height, pixel)
            return 0
        a = picture_pixel(*read_xwd(sys.argv[2]))
        b = picture_pixel(*read_xwd(sys.argv[3]))
    except (OSError, ValueError, struct.error) as e:
        print("cannot read a dump: %s" % e)
        return 2
    x0, y0, x1, y1, by, least = (int(v) for v in sys.argv[4:10])
    n = sum(1 for y in range(y0, y1) for x in range(x0, x1) if sum(a(x, y)) - sum(b(x, y)) >= by)
    print("%d pixels of (%d, %d)-(%d, %d) at least %d darker (wanted %d)" % (n, x0, y0, x1, y1, by, least))
    return 0 if n >= least else 1


if __name__ == "__main__":
    sys.exit(main())
