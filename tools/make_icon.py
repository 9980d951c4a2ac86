#!/usr/bin/env python3
"""Writes resources/tinctor.ico: one 32 x 32 image in 16 colours (744 bytes of image data).

The picture: a square split into the four channel colours (blue, green, red, grey for alpha)
with a white letter T over it, on a transparent background. Run it by hand after changing it;
the .ico is committed.
"""
import struct
import sys

# The 16-colour palette (the standard VGA order), as (blue, green, red).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
BLACK, BLUE, GREEN, RED, GREY, WHITE = 0, 12, 10, 9, 8, 15
SIZE = 32


def pixel(x, y):
    """Palette index and transparency of the pixel at column x, row y from the top."""
    if not (2 <= x < 30 and 2 <= y < 30):
        return BLACK, True
    if x in (2, 29) or y in (2, 29):
        return BLACK, False
    in_bar = 7 <= y < 12 and 7 <= x < 25
    in_stem = 12 <= y < 26 and 13 <= x < 19
    if in_bar or in_stem:
        return WHITE, False
    left, top = x < 16, y < 16
    return {(True, True): BLUE, (False, True): GREEN,
            (True, False): RED, (False, False): GREY}[(left, top)], False


def main(path):
    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):  # rows are stored bottom-up
        indexes = [pixel(x, y)[0] for x in range(SIZE)]
        xor_rows.append(bytes((indexes[i] << 4) | indexes[i + 1] for i in range(0, SIZE, 2)))
        mask = 0
        for x in range(SIZE):
            mask = (mask << 1) | (1 if pixel(x, y)[1] else 0)
        and_rows.append(struct.pack(">I", mask))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, 640, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for b, g, r in PALETTE)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    assert len(image) == 744
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/tinctor.ico")
