#!/usr/bin/env python3
"""Reads an X window dump (xwd) of the game's window and tells which colour
the main menu's icons lean to.

    shot_check.py DUMP NAME=INDEX:COLOUR[:SHARE] ...

The game draws a 640x480 picture scaled to fit the window, aspect kept. Icon
INDEX of the main menu sits at (243, 170 + 44 * INDEX) of that picture; the
demo data's selected icons are orange and the unselected ones blue. For each
argument the share of a 13x13 square around the icon's centre whose colour
leans to COLOUR (orange or blue) is checked to be above SHARE (0.3 unless
given). Prints one line
per icon and exits 0 when all hold, 1 when one does not, 2 when the dump
cannot be read.
"""
import struct
import sys


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 100:
        raise ValueError("too short for a window dump")
    header = struct.unpack(">25I", data[:100])
    header_size, version = header[0], header[1]
    if version != 7:
        raise ValueError("not a version 7 window dump")
    depth, width, height = header[3], header[4], header[5]
    byte_order, bits_per_pixel, line_bytes = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask = header[14], header[15], header[16]
    colours = header[19]
    # A dump of the root window with a window of another visual on it comes
    # in three bytes a pixel.
    if depth < 24 or bits_per_pixel not in (24, 32):
        raise ValueError("expected 24 or 32 bits a pixel, got %d (depth %d)" % (bits_per_pixel, depth))
    step = bits_per_pixel // 8
    start = header_size + colours * 12
    little = byte_order == 0

    def shift(mask):
        s = 0
        while mask and not mask & 1:
            mask >>= 1
            s += 1
        return s

    shifts = (shift(red_mask), shift(green_mask), shift(blue_mask))

    order = "little" if little else "big"

    def pixel(x, y):
        # Only the pixel's own bytes: a slice to the end of the dump would
        # copy megabytes a pixel and make a check take many seconds.
        at = start + y * line_bytes + x * step
        v = int.from_bytes(data[at:at + step], order)
        return ((v & red_mask) >> shifts[0], (v & green_mask) >> shifts[1], (v & blue_mask) >> shifts[2])

    return width, height, pixel


def share(pixel, cx, cy, channel, scale):
    hits = total = 0
    for dy in range(-6, 7):
        for dx in range(-6, 7):
            c = pixel(int(cx + dx * scale), int(cy + dy * scale))
            others = (c[(channel + 1) % 3], c[(channel + 2) % 3])
            hits += c[channel] > others[0] + 24 and c[channel] > others[1] + 24
            total += 1
    return hits / total


def main():
    try:
        width, height, pixel = read_xwd(sys.argv[1])
    except (OSError, ValueError, struct.error) as e:
        print("cannot read %s: %s" % (sys.argv[1], e))
        return 2
    scale = min(width / 640.0, height / 480.0)
    left, top = (width - 640 * scale) / 2, (height - 480 * scale) / 2
    ok = True
    for arg in sys.argv[2:]:
        name, wanted = arg.split("=")
        index, colour, *least = wanted.split(":")
        least = float(least[0]) if least else 0.3
        channel = {"orange": 0, "blue": 2}[colour]
        x, y = left + 243 * scale, top + (170 + 44 * int(index)) * scale
        s = share(pixel, x, y, channel, scale)
        print("%s icon: %.2f %s" % (name, s, colour))
        ok = ok and s > least
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
