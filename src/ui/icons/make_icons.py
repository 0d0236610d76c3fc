#!/usr/bin/env python3
"""Draws the four operation icons of the dialog's lists, 32 x 32 pixels in 16 colours.

Run from anywhere: writes auto_density.ico, crop.ico, deskew.ico and descreen.ico beside
this script. With --check it writes nothing and fails when a committed file differs from
what it would write. Uses only the standard library; the output depends on nothing but
this file.

Each picture is a function from a pixel to a palette index, or None where the icon is
transparent.
"""

import math
import os
import struct
import sys

SIZE = 32

# The sixteen colours of the icons: (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_BLUE, GREY, LIGHT_GREY = 0, 4, 8, 7
RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = 9, 10, 11, 12, 13, 14, 15


def inside_disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def outline(shape, colour):
    """Adds a one-pixel edge in colour where a shaped pixel touches a transparent one."""

    def picture(px, py):
        own = shape(px, py)
        if own is None:
            return None
        for nx, ny in ((px - 1, py), (px + 1, py), (px, py - 1), (px, py + 1)):
            if not (0 <= nx < SIZE and 0 <= ny < SIZE) or shape(nx, ny) is None:
                return colour
        return own

    return picture


def auto_density_shape(px, py):
    """Red, green and blue discs that mix to white where all three overlap."""
    x, y = px + 0.5, py + 0.5
    red = inside_disc(x, y, 16.0, 11.5, 9.5)
    green = inside_disc(x, y, 11.0, 20.0, 9.5)
    blue = inside_disc(x, y, 21.0, 20.0, 9.5)
    mix = {
        (True, False, False): RED, (False, True, False): GREEN, (False, False, True): BLUE,
        (True, True, False): YELLOW, (False, True, True): CYAN, (True, False, True): MAGENTA,
        (True, True, True): WHITE,
    }
    return mix.get((red, green, blue))


def crop_picture(px, py):
    """A grey picture of two figures, a dashed cut line and black scissors on it."""
    x, y = px + 0.5, py + 0.5
    # Scissors: two blades crossing at a pivot, two ring handles.
    pivot = (22.5, 25.5)
    for tip in ((13.0, 22.0), (13.0, 29.0)):
        if segment_distance(x, y, pivot[0], pivot[1], tip[0], tip[1]) <= 0.9:
            return BLACK
    for handle_end, ring in (((27.0, 22.0), (28.0, 21.0)), ((27.0, 29.0), (28.0, 30.0))):
        if segment_distance(x, y, pivot[0], pivot[1], handle_end[0], handle_end[1]) <= 0.7:
            return BLACK
        d = math.hypot(x - ring[0], y - ring[1])
        if 1.3 <= d <= 2.5:
            return BLACK
    # The cut line, dashed, running into the scissors' blades.
    if py == 25 and px <= 13 and px % 4 < 2:
        return BLACK
    # The picture: a light grey card in a dark grey frame.
    if 1 <= px <= 24 and 1 <= py <= 20:
        if px in (1, 24) or py in (1, 20):
            return GREY
        # Two figures: a head and a body each.
        for cx in (8.0, 17.0):
            if inside_disc(x, y, cx, 7.0, 2.8):
                return DARK_BLUE
            if abs(x - cx) <= 1.2 + (y - 10.0) * 0.45 and 10.0 <= y <= 18.5:
                return DARK_BLUE
        return LIGHT_GREY
    return None


def deskew_picture(px, py):
    """A tilted page, and an arrow pointing into an upright dotted frame."""
    x, y = px + 0.5, py + 0.5
    # The arrow, from the page to the frame.
    if 9 <= px <= 18 and 15 <= py <= 16:
        return BLUE
    if 19 <= px <= 22 and abs(y - 16.0) <= 23.5 - x:
        return BLUE
    # The upright dotted frame.
    if 17 <= px <= 30 and 4 <= py <= 28 and (px in (17, 30) or py in (4, 28)):
        return BLACK if (px + py) % 2 == 0 else None
    # The page, turned by 20 degrees about its centre.
    angle = math.radians(20.0)
    cx, cy = 9.0, 16.0
    u = (x - cx) * math.cos(angle) + (y - cy) * math.sin(angle)
    v = -(x - cx) * math.sin(angle) + (y - cy) * math.cos(angle)
    if abs(u) <= 6.0 and abs(v) <= 8.5:
        if abs(u) > 5.0 or abs(v) > 7.5:
            return BLACK
        # Lines of text on the page.
        if -4.0 <= u <= 4.0 and -6.0 <= v <= 6.0 and int(math.floor(v + 6.0)) % 3 == 0:
            return GREY
        return WHITE
    return None


def descreen_picture(px, py):
    """A disc of black halftone dots, larger towards the lower left."""
    x, y = px + 0.5, py + 0.5
    cx, cy, r = 16.0, 16.0, 14.5
    if not inside_disc(x, y, cx, cy, r):
        return None
    if not inside_disc(x, y, cx, cy, r - 1.0):
        return GREY
    # Dots on a screen turned by 45 degrees, as printed halftones are: rows
    # three pixels apart, every other row shifted by half the dot spacing.
    row = int(math.floor((y - 2.5) / 3.0 + 0.5))
    col = int(math.floor((x - 2.5 - 3.0 * (row % 2)) / 6.0 + 0.5))
    gx = 2.5 + 6.0 * col + 3.0 * (row % 2)
    gy = 2.5 + 3.0 * row
    # The dots grow from the upper right to the lower left of the disc: one
    # pixel, a cross of five, a square of nine.
    shade = ((gy - cy) - (gx - cx)) / (2.0 * r) + 0.5
    radius = 0.5 if shade < 0.35 else (1.05 if shade < 0.7 else 1.45)
    if math.hypot(x - gx, y - gy) <= radius:
        return BLACK
    return WHITE


ICONS = [
    ("auto_density.ico", outline(auto_density_shape, GREY)),
    ("crop.ico", crop_picture),
    ("deskew.ico", deskew_picture),
    ("descreen.ico", descreen_picture),
]


def icon_bytes(picture):
    """An .ico file with one 32 x 32 image: 4-bit colour rows and a 1-bit mask, bottom-up."""
    colour_rows = []
    mask_rows = []
    for py in reversed(range(SIZE)):
        indices = []
        mask_bits = 0
        for px in range(SIZE):
            index = picture(px, py)
            if index is None:
                mask_bits |= 1 << (SIZE - 1 - px)
                index = 0
            indices.append(index)
        colour_rows.append(bytes((indices[i] << 4) | indices[i + 1] for i in range(0, SIZE, 2)))
        mask_rows.append(struct.pack(">I", mask_bits))
    pixels = b"".join(colour_rows) + b"".join(mask_rows)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(pixels), 0, 0, 0, 0)
    image = header + colours + pixels
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main(argv):
    check = "--check" in argv[1:]
    folder = os.path.dirname(os.path.abspath(__file__))
    stale = []
    for name, picture in ICONS:
        data = icon_bytes(picture)
        path = os.path.join(folder, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("icons out of date (run make_icons.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
