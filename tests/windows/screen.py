#!/usr/bin/env python3
"""Screenshots of the X display for the Windows smoke test, without an image library.

  screen.py shot OUT.png               the whole screen, as a PNG
  screen.py count R G B [X Y W H]      how many pixels (in the box) have that colour,
                                       within a small tolerance
  screen.py centre R G B [X Y W H]     "X Y": the centre of the pixels of that colour
  screen.py top R G B [X Y W H]        "Y0 Y1": the first and last row with 40 such pixels
  screen.py tiles R G B [X Y W H]      how many separate runs of that colour cross the
                                       first row that holds 40 such pixels
"""
import struct
import subprocess
import sys
import zlib

TOLERANCE = 12


def grab():
    xwd = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    pnm = subprocess.run(["xwdtopnm"], input=xwd, check=True, capture_output=True).stdout
    pnm = subprocess.run(["pnmdepth", "255"], input=pnm, check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maxval, then one whitespace byte.
    fields, pos = [], 0
    while len(fields) < 4:
        while pnm[pos : pos + 1].isspace():
            pos += 1
        if pnm[pos : pos + 1] == b"#":
            pos = pnm.index(b"\n", pos)
            continue
        end = pos
        while not pnm[end : end + 1].isspace():
            end += 1
        fields.append(pnm[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("screen.py: unexpected image from xwdtopnm")
    width, height = int(fields[1]), int(fields[2])
    return width, height, pnm[pos + 1 : pos + 1 + width * height * 3]


def write_png(path, width, height, rgb):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\0" + rgb[y * width * 3 : (y + 1) * width * 3] for y in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 6)))
        out.write(chunk(b"IEND", b""))


def mask(width, height, rgb, colour, box=None):
    """One byte per pixel of the box (rows of w bytes): 1 where the colour is, else 0."""
    x, y, w, h = box or (0, 0, width, height)
    x, y = max(x, 0), max(y, 0)
    w, h = min(w, width - x), min(h, height - y)
    if w <= 0 or h <= 0:
        return 0, 0, b""
    part = b"".join(rgb[((y + r) * width + x) * 3 : ((y + r) * width + x + w) * 3] for r in range(h))
    result = None
    for k in range(3):
        table = bytes(1 if abs(v - colour[k]) <= TOLERANCE else 0 for v in range(256))
        channel = int.from_bytes(part[k::3].translate(table), "big")
        result = channel if result is None else result & channel
    return w, h, result.to_bytes(w * h, "big")


def main(argv):
    width, height, rgb = grab()
    if argv[0] == "shot":
        write_png(argv[1], width, height, rgb)
        return
    colour = [int(v) for v in argv[1:4]]
    box = [int(v) for v in argv[4:8]] if len(argv) >= 8 else None
    if argv[0] == "count":
        print(mask(width, height, rgb, colour, box)[2].count(1))
    elif argv[0] == "centre":
        w, h, m = mask(width, height, rgb, colour, box)
        rows = [r for r in range(h) if 1 in m[r * w : (r + 1) * w]]
        if not rows:
            sys.exit(1)
        cols = [m[r * w : (r + 1) * w] for r in rows]
        left = min(c.find(1) for c in cols if 1 in c)
        right = max(c.rfind(1) for c in cols)
        x0, y0 = (box[0], box[1]) if box else (0, 0)
        print(x0 + (left + right) // 2, y0 + (rows[0] + rows[-1]) // 2)
    elif argv[0] == "top":
        # The first and last row that hold the colour (at least 40 pixels of it).
        w, h, m = mask(width, height, rgb, colour, box)
        rows = [r for r in range(h) if m[r * w : (r + 1) * w].count(1) >= 40]
        if not rows:
            sys.exit(1)
        y0 = box[1] if box else 0
        print(y0 + rows[0], y0 + rows[-1])
    elif argv[0] == "tiles":
        w, h, m = mask(width, height, rgb, colour, box)
        for r in range(h):
            if m[r * w : (r + 1) * w].count(1) < 40:
                continue
            # A few rows further in, past the tiles' rounded corners.
            row = m[min(r + 6, h - 1) * w : (min(r + 6, h - 1) + 1) * w]
            print(sum(1 for c in range(w) if row[c] and (c == 0 or not row[c - 1])))
            return
        print(0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
