#!/usr/bin/python3
"""The time of lumivo.apply on A4 pages at 300 dpi (colour, colour as BGR, grey) for
every operation, beside the library's own time for the same call (the
hosts' road from the packed DIB to the packed DIB, as the command line runs
it): what is left is the package's crossing between the array and the
library's packed DIBs, one pass each way.

    PYTHONPATH=build/native/python /usr/bin/python3 bench/python_apply.py \\
        --build build/native [--repeat 7]

Each figure is the fastest of the repeats, on one thread: the apply and
library times each, and the crossing as the least of each call's apply time
less its library time (a call's library time varies more than its crossing,
with the page faults of the library's fresh blocks); the last column is the
crossing against the library's time.
"""
import argparse
import os
import subprocess
import tempfile
import time
import warnings

import lumivo
from lumivo import _lumivo

OPERATIONS = [("autodensity", {}), ("crop", {}), ("deskew", {}), ("descreen", {}),
              ("rotate", {"angle": 2.5}), ("unsharp", {"amount": 150}), ("trim", {})]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/native")
    parser.add_argument("--repeat", type=int, default=9)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="lumivo-apply-")
    print(f"{'page':6} {'operation':12} {'apply ms':>9} {'library ms':>11} {'crossing ms':>12} "
          f"{'crossing':>9}")
    # Colour pages as RGB and, as OpenCV keeps them, as BGR (order="BGR").
    for kind, bits, order in (("colour", 24, "RGB"), ("bgr", 24, "BGR"), ("grey", 8, "RGB")):
        path = os.path.join(folder, f"a4-{bits}.bmp")
        subprocess.run([os.path.join(args.build, "make_page"), path, "angle=2", "width=2480",
                        "height=3508", f"bits={bits}", "seed=5"], check=True)
        page = lumivo.read(path, order=order)
        for op, arguments in OPERATIONS:
            walls, roads = [], []
            for _ in range(args.repeat):
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    start = time.perf_counter()
                    lumivo.apply(page, op, order=order, **arguments)
                    walls.append(time.perf_counter() - start)
                roads.append(_lumivo.last_road_seconds())
            wall, road = min(walls), min(roads)
            crossing = min(w - r for w, r in zip(walls, roads))
            print(f"{kind:6} {op:12} {1000 * wall:9.1f} "
                  f"{1000 * road:11.1f} {1000 * crossing:12.2f} {100 * crossing / road:8.1f}%")


if __name__ == "__main__":
    main()
