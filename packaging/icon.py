#!/usr/bin/env python3
"""Makes the hicolor PNG from the XPM, and checks that the PNG and the SVG show the XPM exactly.

    icon.py png XPM OUT.png        write the PNG (run by hand when the XPM changes)
    icon.py check XPM PNG SVG      exit 1 unless all three give the same 32x32 pixels

Standard library only, so the check does not lean on the Qt image code the program uses.
The SVG may hold only integer-aligned <rect>s painted in order, which is what keeps it
crisp and lets this script rasterise it exactly.
"""
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib


def read_xpm(path):
    text = open(path, encoding="ascii").read()
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', text)
    width, height, ncolours, cpp = map(int, strings[0].split()[:4])
    palette = {}
    for line in strings[1:1 + ncolours]:
        key, rest = line[:cpp], line[cpp:].split()
        colour = rest[rest.index("c") + 1]
        if not re.fullmatch(r"#[0-9A-Fa-f]{6}", colour):
            sys.exit(f"{path}: colour {colour!r} is not #RRGGBB")
        palette[key] = tuple(bytes.fromhex(colour[1:]))
    rows = strings[1 + ncolours:1 + ncolours + height]
    return [[palette[row[x * cpp:(x + 1) * cpp]] for x in range(width)] for row in rows]


def write_png(path, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def read_png(path):
    """8-bit RGB or RGBA, non-interlaced: what write_png (or a tidy-up tool) produces."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or ctype not in (2, 6) or interlace:
        sys.exit(f"{path}: want 8-bit RGB(A), non-interlaced")
    bpp = 3 if ctype == 2 else 4
    raw, stride, prev, rows = zlib.decompress(idat), width * bpp, bytearray(width * bpp), []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        if bpp == 4 and any(line[i] != 255 for i in range(3, stride, 4)):
            sys.exit(f"{path}: row {y} is not fully opaque")
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return rows


def rasterise_svg(path, size):
    root = ET.parse(path).getroot()
    ns = "{http://www.w3.org/2000/svg}"
    if root.tag != ns + "svg" or root.get("viewBox", "").split() != ["0", "0", str(size), str(size)]:
        sys.exit(f"{path}: want an <svg> with viewBox 0 0 {size} {size}")
    pixels = [[None] * size for _ in range(size)]
    for rect in root.iter(ns + "rect"):
        x, y, w, h = (int(rect.get(k)) for k in ("x", "y", "width", "height"))
        colour = tuple(bytes.fromhex(rect.get("fill").lstrip("#")))
        for row in pixels[y:y + h]:
            row[x:x + w] = [colour] * w
    others = {e.tag for e in root.iter()} - {root.tag, ns + "rect", ns + "title"}
    if others:
        sys.exit(f"{path}: only <rect> and <title> are understood here, not {sorted(others)}")
    return pixels


def first_difference(name, got, want):
    if len(got) != len(want) or len(got[0]) != len(want[0]):
        return f"{name}: {len(got[0])}x{len(got)}, want {len(want[0])}x{len(want)}"
    for y, (grow, wrow) in enumerate(zip(got, want)):
        for x, (g, w) in enumerate(zip(grow, wrow)):
            if g != w:
                return f"{name}: pixel ({x}, {y}) is {g}, want {w}"
    return None


def main(argv):
    if len(argv) == 4 and argv[1] == "png":
        write_png(argv[3], read_xpm(argv[2]))
        return 0
    if len(argv) == 5 and argv[1] == "check":
        want = read_xpm(argv[2])
        problems = [first_difference(argv[3], read_png(argv[3]), want),
                    first_difference(argv[4], rasterise_svg(argv[4], len(want)), want)]
        problems = [p for p in problems if p]
        for p in problems:
            print(p, file=sys.stderr)
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
