#!/usr/bin/env python3
"""Writes small BMP test pages: make_bmp.py KIND WIDTH HEIGHT OUT.bmp [DPI].

KIND: rgb (24-bit pattern), fullrgb (24-bit, more than 1 % of the pixels at 0
and at 255), gray (8-bit, grey-ramp table), fullgray (8-bit, more than 1 % at 0
and at 255), lowgray (8-bit, levels 80..170), rgb16 (16-bit), rgb32 (32-bit),
c4 (4-bit), mono (1-bit), tinted (8-bit, non-grey table), truncated (a 24-bit
file cut short), notbmp (not a bitmap at all).
"""
import struct
import sys


def table(kind):
    if kind in ("gray", "fullgray", "lowgray", "truncated8"):
        return [(k, k, k) for k in range(256)]
    if kind == "tinted":
        return [(k, k, min(255, k + 1)) for k in range(256)]
    if kind == "c4":
        return [(17 * k, 0, 255 - 17 * k) for k in range(16)]
    if kind == "mono":
        return [(0, 0, 0), (255, 255, 255)]
    return []


def bits_of(kind):
    return {"rgb": 24, "fullrgb": 24, "truncated": 24, "rgb16": 16, "rgb32": 32, "c4": 4, "mono": 1}.get(kind, 8)


def full_level(x, y, w, h):
    """A ramp with several per cent of the pixels at 0 and at 255, so that the
    1 % tails of auto density already reach both ends."""
    ramp = ((x + y * w) * 300) // max(1, w * h - 1) - 22
    return min(255, max(0, ramp))


def pixel_bytes(kind, x, y, w, h):
    if kind in ("rgb", "truncated"):
        return bytes(((x * 7 + y * 3) & 255, (x * y + 40) & 255, (255 - x * 5 + y) & 255))
    if kind == "fullrgb":
        return bytes((full_level(x, y, w, h),)) * 3
    if kind == "fullgray":
        return bytes((full_level(x, y, w, h),))
    if kind == "lowgray":
        return bytes((80 + (x * 3 + y * 5) % 91,))
    if kind in ("gray", "tinted"):
        return bytes(((x * 11 + y * 17 + x * y) & 255,))
    if kind == "rgb16":
        return struct.pack("<H", (x * 31 + y * 7) & 0x7FFF)
    if kind == "rgb32":
        return bytes(((x * 3) & 255, (y * 5) & 255, (x + y) & 255, 0))
    raise ValueError(kind)


def packed_row(kind, y, w, h):
    bits = bits_of(kind)
    if bits >= 8:
        return b"".join(pixel_bytes(kind, x, y, w, h) for x in range(w))
    per = 8 // bits
    out = bytearray((w * bits + 7) // 8)
    for x in range(w):
        value = (x + y) % (1 << bits)
        shift = 8 - bits * (x % per + 1)
        out[x // per] |= value << shift
    return bytes(out)


def write(kind, w, h, path, dpi):
    if kind == "notbmp":
        with open(path, "wb") as f:
            f.write(b"this is not a bitmap\n")
        return
    bits = bits_of(kind)
    colours = table(kind)
    stride = ((bits * w + 31) // 32) * 4
    rows = bytearray()
    for y in range(h - 1, -1, -1):
        row = packed_row(kind, y, w, h)
        rows += row + bytes(stride - len(row))
    ppm = (dpi * 10000 + 127) // 254
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(rows), ppm, ppm, len(colours), 0)
    palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours)
    offset = 14 + len(info) + len(palette)
    data = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + info + palette + rows
    if kind == "truncated":
        data = data[: offset + len(rows) // 2]
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    kind, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    write(kind, width, height, out, int(sys.argv[5]) if len(sys.argv) > 5 else 300)
