#!/usr/bin/env python3
"""Whole-process figures of the lumivo CLI beside ImageMagick and Leptonica.

Every job runs as its own process on the same page, the programs of one job
interleaved run after run, so that the machine's drift touches all alike.
Each figure is the median wall time; the ratio is the median of the ratios of
runs taken side by side (lumivo over the fastest peer of that job); peak
resident memory is that of the lumivo process. Prints one table.

  peer_bench.py BUILD_DIR WORK_DIR [--runs N] [--windows WINDOWS_BUILD_DIR]
                [--large]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def run(argv, env=None):
    """Wall seconds and peak resident KiB of one process. Its output goes to a
    file: under Wine, writing the progress to the null device is far slower
    than writing it to a file."""
    start = time.perf_counter()
    with open("bench-output.txt", "wb") as sink:
        child = subprocess.Popen(argv, stdout=sink, stderr=sink, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise RuntimeError("failed (%d): %s" % (child.returncode, " ".join(argv)))
    return seconds, usage.ru_maxrss


def convert_program():
    for name in ("/usr/bin/convert-im6.q16", "/usr/bin/convert", "magick", "convert"):
        path = shutil.which(name)
        if path:
            return path
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--windows")
    parser.add_argument("--large", action="store_true")
    args = parser.parse_args()

    cli = os.path.join(args.build, "lumivo")
    make_page = os.path.join(args.build, "make_page")
    lept = os.path.join(args.build, "bench", "lumivo_lept_peer")
    convert = convert_program()
    os.makedirs(args.work, exist_ok=True)
    os.chdir(args.work)

    pages = {}
    for depth, bits in (("colour", 24), ("grey", 8)):
        path = "a4_%s.bmp" % depth
        if not os.path.exists(path):
            subprocess.check_call([make_page, path, "angle=2.5", "width=2480", "height=3508",
                                   "bits=%d" % bits])
        pages[depth] = path

    # The library's selection for the pipeline, beside the CLI's library.
    subprocess.check_call([cli, "select", "crop,deskew,autodensity,descreen"],
                          stdout=subprocess.DEVNULL)

    im_env = dict(os.environ, MAGICK_THREAD_LIMIT="1")
    im_chain_env = dict(os.environ, MAGICK_THREAD_LIMIT="8")
    jobs = [
        ("crop", ["apply", "crop"],
         [("ImageMagick -fuzz 25% -trim", [convert, "{in}", "-fuzz", "25%", "-trim", "+repage",
                                            "{out}"], im_env),
          ("Leptonica clip to foreground", [lept, "crop", "{in}", "{out}"], None)]),
        ("deskew", ["apply", "deskew"],
         [("Leptonica find skew and deskew", [lept, "deskew", "{in}", "{out}"], None)]),
        ("auto density", ["apply", "autodensity"],
         [("ImageMagick -contrast-stretch 1%x1%", [convert, "{in}", "-contrast-stretch",
                                                    "1%x1%", "{out}"], im_env)]),
        ("descreen", ["apply", "descreen"],
         [("ImageMagick -despeckle", [convert, "{in}", "-despeckle", "{out}"], im_env)]),
        ("unsharp 200", ["apply", "unsharp=200"],
         [("Leptonica unsharp masking", [lept, "unsharp", "{in}", "{out}"], None)]),
        ("pipeline", ["correct"],
         [("ImageMagick chain, 8 threads", [convert, "{in}", "-fuzz", "25%", "-trim", "+repage",
                                             "-deskew", "40%", "-contrast-stretch", "1%x1%",
                                             "-despeckle", "{out}"], im_chain_env)]),
    ]

    rows = []
    for name, lumivo_args, peers in jobs:
        peers = [p for p in peers if p[1][0] is not None and os.path.exists(p[1][0])]
        result = {"job": name}
        for depth, page in pages.items():
            ours, ours_rss = [], []
            theirs = {p[0]: [] for p in peers}
            for _ in range(args.runs):
                seconds, rss = run([cli] + lumivo_args + [page, "out_lumivo.bmp"])
                ours.append(seconds)
                ours_rss.append(rss)
                for label, argv, env in peers:
                    argv = [a.replace("{in}", page).replace("{out}", "out_peer.bmp")
                            for a in argv]
                    theirs[label].append(run(argv, env)[0])
            result[depth] = statistics.median(ours)
            result[depth + "_rss"] = max(ours_rss) / 1024.0
            result[depth + "_page"] = os.path.getsize(page) / 2**20
            if theirs:
                best = min(theirs, key=lambda k: statistics.median(theirs[k]))
                result[depth + "_peer"] = statistics.median(theirs[best])
                result[depth + "_peer_name"] = best
                result[depth + "_ratio"] = statistics.median(
                    a / b for a, b in zip(ours, theirs[best]))
        rows.append(result)

    print("A4 300 dpi page (2480 x 3508), colour %.1f MB and grey %.1f MB; medians of %d runs"
          % (rows[0]["colour_page"], rows[0]["grey_page"], args.runs))
    print()
    print("| job | lumivo colour / grey | fastest peer | peer colour / grey "
          "| ratio colour / grey | lumivo peak RSS colour / grey |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        peer_names = {r.get("colour_peer_name"), r.get("grey_peer_name")} - {None}
        print("| %s | %.3f / %.3f s | %s | %s | %s | %.0f / %.0f MB |" % (
            r["job"], r["colour"], r["grey"], " / ".join(sorted(peer_names)) or "-",
            "%.3f / %.3f s" % (r["colour_peer"], r["grey_peer"]) if "colour_peer" in r else "-",
            "%.2fx / %.2fx" % (r["colour_ratio"], r["grey_ratio"]) if "colour_ratio" in r
            else "-",
            r["colour_rss"], r["grey_rss"]))

    if args.windows:
        exe = os.path.join(args.windows, "lumivo.exe")
        wine = shutil.which("wine")
        if wine and os.path.exists(exe):
            subprocess.check_call([wine, exe, "select", "crop,deskew,autodensity,descreen"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times = {}
            for depth, page in pages.items():
                times[depth] = statistics.median(
                    run([wine, exe, "correct", page, "out_windows.bmp"])[0]
                    for _ in range(max(3, args.runs // 2)))
            print("| pipeline, Windows CLI under Wine | %.3f / %.3f s | | | | |"
                  % (times["colour"], times["grey"]))

    if args.large:
        large = "page_400MB.bmp"
        if not os.path.exists(large):
            subprocess.check_call([make_page, large, "kind=halftone", "width=11600",
                                   "height=11600", "angle=2"])
        size = os.path.getsize(large)
        free = [run([cli, "correct", large, "out_large.bmp"]) for _ in range(3)]
        f = statistics.median(t for t, _ in free)
        print()
        print("400 MB page (11600 x 11600 colour halftone) through the pipeline: %.2f s, "
              "peak %.0f MB" % (f, max(r for _, r in free) / 1024.0))
        for factor in (1.5, 2.0):
            limit = "%dK" % (int(size * factor) // 1024)
            try:
                budgeted = [run([cli, "--memory-limit", limit, "correct", large,
                                 "out_large.bmp"]) for _ in range(3)]
            except RuntimeError:
                print("  under a budget of %.1f x the page: no image (the host's page and the "
                      "result do not fit together)" % factor)
                continue
            b = statistics.median(t for t, _ in budgeted)
            print("  under a budget of %.1f x the page: %.2f s (%.2fx), peak %.0f MB"
                  % (factor, b, b / f, max(r for _, r in budgeted) / 1024.0))


if __name__ == "__main__":
    sys.exit(main())
