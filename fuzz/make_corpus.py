#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora: make_corpus.py [DIR], DIR defaulting
to fuzz/corpus. Small valid pages (a light sheet turned on a dark surround, so
Crop and Deskew find something) and broken ones, as BMP files for the file
reader and as packed DIBs behind a selection prefix for the entry points. The
page reader's seeds are some of the BMP files converted to PNG (grey, colour,
16-bit, palette), JPEG (also CMYK), TIFF (LZW, Group 4, tiled, two pages), BMP
(RLE8, V5, 4-bit) and PNM (raw and plain) by ImageMagick's convert, when it is
there, and some of them cut short."""
import math
import os
import shutil
import struct
import subprocess
import sys


def page_level(x, y, w, h, angle):
    t = math.radians(angle)
    dx, dy = x - w / 2, y - h / 2
    u = (math.cos(t) * dx + math.sin(t) * dy) / w
    v = (-math.sin(t) * dx + math.cos(t) * dy) / h
    if abs(u) < 0.38 and abs(v) < 0.40:
        return 60 if (int(v * h) % 5 == 0 and abs(u) < 0.3) else 235
    return 20 + (x * 7 + y * 13) % 8


def dib(width, height, bits, angle=3.0, compression=0, clr_used=None, height_sign=1,
        table=None, cut=0, planes=1, size=40, xppm=11811):
    if table is None:
        table = [(k, k, k) for k in range(256)] if bits == 8 else \
                [(0, 0, 0), (255, 255, 255)] if bits == 1 else \
                [(17 * k, 17 * k, 17 * k) for k in range(16)] if bits == 4 else []
    stride = (bits * width + 31) // 32 * 4
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            level = page_level(x, y, width, height, angle)
            if bits == 24:
                row += bytes((level, max(0, level - 8), max(0, level - 16)))
            elif bits == 32:
                row += bytes((level, level, level, 0))
            elif bits == 16:
                row += struct.pack("<H", (level >> 3) * 0x421)
            elif bits == 8:
                row.append(level)
        if bits == 4:
            row = bytearray((page_level(x, y, width, height, angle) >> 4) * 0x11
                            for x in range(0, width, 2))
        if bits == 1:
            row = bytearray(0xAA for _ in range((width + 7) // 8))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(reversed(rows))
    used = len(table) if clr_used is None else clr_used
    header = struct.pack("<IiiHHIIiiII", size, width, height * height_sign, planes, bits,
                         compression, len(pixels), xppm, xppm, used, 0)
    colours = b"".join(bytes((b, g, r, 0)) for (r, g, b) in table)
    data = header + colours + pixels
    return data[:len(data) - cut] if cut else data


def bmp(packed):
    used = struct.unpack_from("<I", packed, 32)[0]
    offset = 14 + 40 + 4 * used
    return b"BM" + struct.pack("<IHHI", 14 + len(packed), 0, 0, offset) + packed


def cases():
    yield "rgb24", dib(40, 30, 24)
    yield "grey8", dib(33, 21, 8, angle=-4.0)
    yield "rgb24_level", dib(24, 24, 24, angle=0.0)
    yield "grey8_tall", dib(9, 60, 8, angle=2.0)
    yield "one_pixel", dib(1, 1, 24)
    yield "top_down", dib(20, 16, 24, height_sign=-1)
    yield "mono1", dib(16, 8, 1)
    yield "colour4", dib(10, 6, 4)
    yield "rgb16", dib(12, 6, 16)
    yield "rgb32", dib(12, 6, 32)
    yield "tinted8", dib(16, 10, 8, table=[(k, k, min(255, k + 1)) for k in range(256)])
    yield "few_colours8", dib(16, 10, 8, clr_used=16, table=[(k * 16, k * 16, k * 16)
                                                             for k in range(16)])
    yield "rle8", dib(16, 10, 8, compression=1)
    yield "bitfields32", dib(8, 4, 32, compression=3)
    yield "truncated", dib(40, 30, 24, cut=700)
    yield "header_only", dib(40, 30, 24)[:40]
    yield "huge_colour_count", dib(8, 4, 8, clr_used=100000)
    yield "zero_height", dib(8, 0, 24)
    yield "core_header", dib(8, 4, 24, size=12)
    yield "two_planes", dib(8, 4, 24, planes=2)
    yield "negative_resolution", dib(20, 16, 24, xppm=-11811)
    yield "huge_width", struct.pack("<IiiHHIIiiII", 40, 0x7FFFFFFF, 2, 1, 24, 0, 0, 0, 0, 0,
                                    0) + bytes(64)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                                "corpus")
    entry = os.path.join(root, "entry_points_fuzz")
    files = os.path.join(root, "bmp_file_fuzz")
    os.makedirs(entry, exist_ok=True)
    os.makedirs(files, exist_ok=True)
    # Selection prefixes: mode byte (entry point, dialog, budget), then count
    # and ids (id = 99 + byte % 8: 101 Auto Density ... 105 Unsharp Mask).
    prefixes = {
        "all": bytes((0, 4, 3, 4, 2, 5)),      # Crop, Deskew, Auto Density, Descreen
        "unsharp": bytes((1, 0, 0, 0, 0, 0)),  # LumivoUnsharpMask
        "swap": bytes((4 * 8, 4, 4, 3, 2, 5)), # all four under an 8 KiB budget
        "unsharp_swap": bytes((1 + 4 * 6, 0, 0, 0, 0, 0)),
    }
    for name, packed in cases():
        with open(os.path.join(files, name + ".bmp"), "wb") as out:
            out.write(bmp(packed) if len(packed) >= 40 else b"BM" + packed)
        for tag, prefix in prefixes.items():
            if tag != "all" and name not in ("rgb24", "grey8", "rle8", "truncated"):
                continue
            with open(os.path.join(entry, name + "_" + tag), "wb") as out:
                out.write(prefix + packed)
    with open(os.path.join(files, "not_a_bitmap.bmp"), "wb") as out:
        out.write(b"GIF89a" + bytes(60))
    with open(os.path.join(files, "bad_offset.bmp"), "wb") as out:
        data = bytearray(bmp(dib(8, 4, 24)))
        struct.pack_into("<I", data, 10, 0xFFFFFF00)
        out.write(bytes(data))
    page_files(root)


def page_files(root):
    files = os.path.join(root, "bmp_file_fuzz")
    pages = os.path.join(root, "page_reader_fuzz")
    if shutil.which("convert") is None:
        print("convert not found: page reader seeds left as they are")
        return
    os.makedirs(pages, exist_ok=True)

    def convert(sources, out, *options):
        target = out if ":" in out else os.path.join(pages, out)
        subprocess.run(["convert", *[os.path.join(files, s + ".bmp") for s in sources],
                        *options, target], check=True)

    for name in ("rgb24", "grey8", "mono1", "top_down", "one_pixel"):
        convert([name], name + ".png")
        convert([name], name + ".pnm")
        convert([name], name + ".jpg", "-quality", "80")
        convert([name], name + ".tif", "-compress", "lzw")
    convert(["mono1"], "mono1_g4.tif", "-compress", "group4")
    convert(["rgb24", "grey8"], "two_pages.tif")
    convert(["grey8"], "grey16.png", "-depth", "16")
    convert(["rgb24"], "palette.png", "-colors", "8")
    convert(["rgb24"], "tiled.tif", "-define", "tiff:tile-geometry=16x16", "-compress", "Zip")
    convert(["rgb24"], "cmyk.jpg", "-colorspace", "CMYK")
    convert(["grey8"], "rle8_palette.bmp", "-type", "Palette", "-compress", "RLE")
    convert(["rgb24"], "v5.bmp")
    convert(["rgb24"], "BMP3:" + os.path.join(pages, "bits4.bmp"), "-colors", "16",
            "-type", "Palette")
    convert(["grey8"], "plain.pgm", "-compress", "None")
    for name in ("rgb24", "grey8", "rle8", "truncated"):
        shutil.copy(os.path.join(files, name + ".bmp"), pages)
    for name in ("rgb24.png", "grey8.jpg", "rgb24.tif", "rgb24.pnm"):
        with open(os.path.join(pages, name), "rb") as whole:
            data = whole.read()
        with open(os.path.join(pages, "cut_" + name), "wb") as out:
            out.write(data[:len(data) * 2 // 3])
    with open(os.path.join(pages, "huge_header.pnm"), "wb") as out:
        out.write(b"P6\n99999 99999\n255\n")
    # Pages far larger than their files, which the decoders once allocated and
    # worked through in full (the two BMP files come from the fuzzer).
    with open(os.path.join(pages, "huge_p6_99999x9999.pnm"), "wb") as out:
        out.write(b"P6\n99999 9999\n255\n")


if __name__ == "__main__":
    main()
