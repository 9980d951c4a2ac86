"""Finds a picture inside a screenshot, pixel for pixel: both binary PPM (P6) files. Prints the
place where it lies, or fails when it lies nowhere."""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def main():
    fw, fh, frame = read_ppm(sys.argv[1])
    sw, sh, screen = read_ppm(sys.argv[2])
    first = frame[:fw * 3]
    for y in range(sh - fh + 1):
        row = screen[y * sw * 3:(y + 1) * sw * 3]
        x = row.find(first)
        while x >= 0:
            if x % 3 == 0 and all(
                    screen[((y + k) * sw) * 3 + x:((y + k) * sw) * 3 + x + fw * 3] ==
                    frame[k * fw * 3:(k + 1) * fw * 3] for k in range(fh)):
                print(x // 3, y)
                return 0
            x = row.find(first, x + 1)
    print("the rendered frame is nowhere on the screen", file=sys.stderr)
    return 1


sys.exit(main())
