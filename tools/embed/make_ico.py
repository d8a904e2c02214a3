#!/usr/bin/env python3
"""Writes the Windows icon resource of the program from its compiled-in icon.

    make_ico.py <iconAsset.bin> <rows> <cols> <out.ico>

The input is the embedder's output for the icon: rows x cols pixels, four
bytes each (alpha, red, green, blue), top row first. The icon file holds one
image of 32 bits per pixel with its alpha, and the mask that marks the fully
transparent pixels for the system's older drawing paths.
"""
import struct
import sys


def main(argv):
    if len(argv) != 5:
        sys.stderr.write("usage: make_ico.py <iconAsset.bin> <rows> <cols> <out.ico>\n")
        return 2
    source, rows, cols, target = argv[1], int(argv[2]), int(argv[3]), argv[4]
    with open(source, "rb") as f:
        argb = f.read()
    if not (0 < rows <= 256 and 0 < cols <= 256) or len(argb) < rows * cols * 4:
        sys.stderr.write(f"make_ico.py: {source} does not hold {rows} x {cols} pixels\n")
        return 1
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((cols + 31) // 32) * 4
    for r in reversed(range(rows)):  # bottom row first
        bits = bytearray(mask_stride)
        for c in range(cols):
            a, red, green, blue = argb[(r * cols + c) * 4:(r * cols + c) * 4 + 4]
            colour += bytes((blue, green, red, a))
            if a == 0:
                bits[c // 8] |= 0x80 >> (c % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, cols, rows * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", cols % 256, rows % 256, 0, 0, 1, 32, len(image), 6 + 16)
    with open(target, "wb") as f:
        f.write(directory + entry + image)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
