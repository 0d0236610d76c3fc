#!/usr/bin/env python3
"""Whole-process figures of the lumivo CLI beside ImageMagick and Leptonica.

Two A4 300-dpi pages, each in colour and in grey: the project's own generated
page and a realistic scan that ImageMagick draws (text, a photograph, paper
tint, scanner noise and blur, a dark lid around the turned sheet). Every job
runs as its own process on the same page; the programs of one job are
interleaved run after run, in three rounds, so that the machine's drift
touches all alike. A figure is the median wall time of all runs; the ratio
(lumivo on one thread over the fastest peer of that job, page and depth) is
the median of the ratios of runs taken side by side, and its spread is the
lowest and highest of the three rounds' medians of those ratios. The load
average is printed with the table, which names every command it ran.

  peer_bench.py BUILD_DIR WORK_DIR [--runs N] [--windows WINDOWS_BUILD_DIR]
                [--large]
"""
import argparse
import datetime
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

ROUNDS = 3
SELECTION = "crop,deskew,autodensity,descreen"
IM_CHAIN = ["-fuzz", "25%", "-trim", "+repage", "-deskew", "40%", "-contrast-stretch", "1%x1%",
            "-despeckle"]


# The outputs of the runs, in the work folder.
OUTPUTS = ("out_bench.bmp", "out_large.bmp")


def run(argv, env=None):
    """Wall seconds and peak resident KiB of one process. Its output goes to a
    file: under Wine, writing the progress to the null device is far slower
    than writing it to a file. The output it names is removed first: the CLI
    replaces no file unasked."""
    for name in OUTPUTS:
        if name in argv and os.path.exists(name):
            os.remove(name)
    start = time.perf_counter()
    with open("bench-output.txt", "wb") as sink:
        child = subprocess.Popen(argv, stdout=sink, stderr=sink, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RuntimeError("failed (%d): %s" % (code, " ".join(argv)))
    return seconds, usage.ru_maxrss


def convert_program():
    for name in ("/usr/bin/convert-im6.q16", "/usr/bin/convert", "magick", "convert"):
        path = shutil.which(name)
        if path:
            return path
    return None


def convert_version(convert):
    if not convert:
        return "-"
    first = subprocess.run([convert, "-version"], capture_output=True, text=True).stdout
    words = first.split()
    return words[2] if len(words) > 2 else "?"


def load():
    return os.getloadavg()[0]


# The words of the scan's text: a few sentences about the page itself, drawn
# in paragraphs of the serif font.
TEXT = ("The scanner took this sheet at three hundred dots per inch, a little crooked, with the "
        "lid left open around it. Its text runs in two columns below the heading, a photograph "
        "sits in the middle, and the paper has the tint and the grain of an office copy. Every "
        "line of it should come out straight, cropped to the paper, with the levels stretched "
        "and the screen pattern of the photograph smoothed away. ")


def text_lines(convert_args, x, y, width_chars, lines, pointsize):
    """-annotate arguments for a block of wrapped text lines from (x, y)."""
    words = (TEXT * ((lines * width_chars) // len(TEXT) + 1)).split()
    out, line = [], ""
    for word in words:
        if len(line) + 1 + len(word) > width_chars:
            out.append(line)
            line = word
            if len(out) == lines:
                break
        else:
            line = (line + " " + word).strip()
    step = int(pointsize * 1.35)
    for k, text in enumerate(out):
        convert_args += ["-annotate", "+%d+%d" % (x, y + k * step), text]


def make_scan(convert, path, grey):
    """A realistic scan, drawn by ImageMagick: a sheet of text around a
    photograph, turned by 1.3 degrees on a dark lid, with noise and blur."""
    if os.path.exists(path):
        return
    sheet = "scan-sheet.png"
    if not os.path.exists(sheet):
        argv = [convert, "-size", "2200x3200", "xc:#f3efe6", "-fill", "#1b1b1b",
                "-font", "DejaVu-Serif-Bold", "-pointsize", "72",
                "-annotate", "+100+170", "A page from the scanner",
                "-fill", "#262626", "-font", "DejaVu-Serif", "-pointsize", "30"]
        text_lines(argv, 100, 300, 56, 30, 30)
        text_lines(argv, 1140, 300, 56, 30, 30)
        text_lines(argv, 100, 2560, 120, 14, 30)
        argv += ["(", "-seed", "7", "-size", "1400x900", "plasma:#6a8caf-#c9a66b",
                 "-blur", "0x3", "-ordered-dither", "h6x6a,12", ")",
                 "-geometry", "+400+1500", "-composite", sheet]
        subprocess.check_call(argv)
    argv = [convert, sheet, "-background", "#2a2a2a", "-rotate", "1.3",
            "-gravity", "center", "-extent", "2480x3508",
            "-seed", "11", "-attenuate", "0.6", "+noise", "Gaussian", "-blur", "0x0.7",
            "-units", "PixelsPerInch", "-density", "300"]
    if grey:
        # ImageMagick's 8-bit BMP takes a palette of the levels used, which
        # the Windows CLI does not read as grey: the levels go through a PGM
        # into a BMP with the full grey ramp.
        subprocess.check_call(argv + ["-colorspace", "Gray", "-depth", "8", "PGM:scan.pgm"])
        write_grey_bmp("scan.pgm", path, 300)
        os.remove("scan.pgm")
    else:
        subprocess.check_call(argv + ["-type", "TrueColor", "-compress", "None", "BMP3:" + path])


def write_grey_bmp(pgm, path, dpi):
    """An 8-bit BMP with the grey ramp as its colours from a binary PGM."""
    with open(pgm, "rb") as f:
        data = f.read()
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
    if fields[0] != b"P5" or fields[3] != b"255":
        raise RuntimeError("not an 8-bit binary PGM: " + pgm)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height]
    stride = (width + 3) // 4 * 4
    ppm = int(round(dpi / 0.0254))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, stride * height, ppm, ppm,
                         256, 0)
    colours = b"".join(bytes((v, v, v, 0)) for v in range(256))
    offset = 14 + len(header) + len(colours)
    rows = b"".join(pixels[y * width:(y + 1) * width] + b"\0" * (stride - width)
                    for y in range(height - 1, -1, -1))
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset))
        f.write(header + colours + rows)


def peak_memory(argv, env=None):
    """Peak resident KiB of one more, untimed run, measured by time(1): the
    resident memory a child of this process reports includes what it had
    when it was forked from the Python interpreter."""
    timer = shutil.which("time") or "/usr/bin/time"
    if not os.path.exists(timer):
        return run(argv, env)[1]
    run([timer, "-f", "%M", "-o", "bench-peak.txt"] + argv, env)
    with open("bench-peak.txt") as f:
        return int(f.read().split()[-1])


def measure(programs, page, runs):
    """programs: (label, argv with {in} and {out}, env). Three rounds of runs
    interleaved; for each label the seconds of every run, round by round,
    and the peak resident memory."""
    times = {label: [[] for _ in range(ROUNDS)] for label, _, _ in programs}
    for r in range(ROUNDS):
        for _ in range(runs):
            for label, argv, env in programs:
                argv = [a.replace("{in}", page).replace("{out}", "out_bench.bmp") for a in argv]
                times[label][r].append(run(argv, env)[0])
    rss = {label: peak_memory([a.replace("{in}", page).replace("{out}", "out_bench.bmp")
                               for a in argv], env) for label, argv, env in programs}
    return times, rss


def flat(rounds):
    return [t for r in rounds for t in r]


def ratio(ours, theirs):
    """The median of the paired ratios over all runs, and the lowest and
    highest of the rounds' medians of them."""
    per_round = [statistics.median(a / b for a, b in zip(o, t)) for o, t in zip(ours, theirs)]
    overall = statistics.median(a / b for a, b in zip(flat(ours), flat(theirs)))
    return overall, min(per_round), max(per_round)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=7, help="runs per round (three rounds)")
    parser.add_argument("--windows")
    parser.add_argument("--large", action="store_true")
    args = parser.parse_args()

    cli = os.path.abspath(os.path.join(args.build, "lumivo"))
    make_page = os.path.abspath(os.path.join(args.build, "make_page"))
    lept = os.path.abspath(os.path.join(args.build, "bench", "lumivo_lept_peer"))
    convert = convert_program()
    os.makedirs(args.work, exist_ok=True)
    os.chdir(args.work)
    cores = os.cpu_count() or 1
    threads = min(8, cores)
    started = datetime.datetime.now()
    load_start = load()

    pages = []
    for depth, bits in (("colour", 24), ("grey", 8)):
        path = "a4_%s.bmp" % depth
        if not os.path.exists(path):
            subprocess.check_call([make_page, path, "angle=2.5", "width=2480", "height=3508",
                                   "bits=%d" % bits], stdout=subprocess.DEVNULL)
        pages.append(("generated page", depth, path))
    if convert:
        for depth in ("colour", "grey"):
            path = "scan_%s.bmp" % depth
            make_scan(convert, path, depth == "grey")
            pages.append(("ImageMagick scan", depth, path))

    # The library's selection for the pipeline, beside the CLI's library.
    subprocess.check_call([cli, "select", SELECTION], stdout=subprocess.DEVNULL)

    im = [convert] if convert else None
    jobs = [
        ("crop", ["apply", "crop"],
         [("ImageMagick -fuzz 25% -trim +repage", ["-fuzz", "25%", "-trim", "+repage"]),
          ("Leptonica clip to foreground", lept, "crop")]),
        ("deskew", ["apply", "deskew"],
         [("ImageMagick -deskew 40%", ["-deskew", "40%"]),
          ("Leptonica find skew and deskew", lept, "deskew")]),
        ("auto density", ["apply", "autodensity"],
         [("ImageMagick -contrast-stretch 1%x1%", ["-contrast-stretch", "1%x1%"])]),
        ("descreen", ["apply", "descreen"],
         [("ImageMagick -despeckle", ["-despeckle"])]),
        ("unsharp 200", ["apply", "unsharp=200"],
         [("ImageMagick -unsharp 0x1+2", ["-unsharp", "0x1+2"]),
          ("Leptonica unsharp masking", lept, "unsharp")]),
        ("pipeline", ["correct"],
         [("ImageMagick " + " ".join(IM_CHAIN), IM_CHAIN)]),
    ]

    rows = []
    commands = []
    for name, lumivo_args, peer_specs in jobs:
        saved = lumivo_args == ["correct"]
        # The pipeline from the saved selection goes through the library
        # module, which keeps to one thread; on several threads it runs as
        # correct --ops in the CLI itself.
        ours = lumivo_args + ([] if saved else ["--threads", "1"])
        threaded = (["correct", "--ops", SELECTION] if saved else lumivo_args) + \
            ["--threads", str(threads)]
        programs = [("lumivo", [cli] + ours + ["{in}", "{out}"], None),
                    ("lumivo threads", [cli] + threaded + ["{in}", "{out}"], None)]
        commands.append((name, "lumivo 1 thread", "lumivo %s IN OUT%s" % (
            " ".join(ours), " (the saved selection %s, through the library module, "
            "which keeps to one thread)" % SELECTION if saved else "")))
        commands.append((name, "lumivo %d threads" % threads,
                         "lumivo %s IN OUT" % " ".join(threaded)))
        for peer in peer_specs:
            if len(peer) == 3:
                label, program, verb = peer
                if os.path.exists(program):
                    programs.append((label, [program, verb, "{in}", "{out}"], None))
                    commands.append((name, label, "lumivo_lept_peer %s IN OUT (bench/lept_peer.c)"
                                     % verb))
            elif im:
                label, options = peer
                programs.append((label, im + ["{in}"] + options + ["{out}"], None))
                commands.append((name, label, "convert-im6.q16 IN %s OUT" % " ".join(options)))
        for page_name, depth, page in pages:
            times, rss = measure(programs, page, args.runs)
            peers = [label for label, _, _ in programs[2:]]
            row = {"job": name, "page": page_name, "depth": depth,
                   "ours": statistics.median(flat(times["lumivo"])),
                   "threads": statistics.median(flat(times["lumivo threads"])),
                   "rss": rss["lumivo"] / 1024.0, "load": load()}
            if peers:
                best = min(peers, key=lambda p: statistics.median(flat(times[p])))
                row["peer_name"] = best
                row["peer"] = statistics.median(flat(times[best]))
                row["ratio"] = ratio(times["lumivo"], times[best])
            rows.append(row)
            print("  %s, %s %s: %.3f s" % (name, page_name, depth, row["ours"]), file=sys.stderr)

    print("%s; A4 300 dpi pages (2480 x 3508); %d rounds of %d interleaved runs; %d cores; "
          "load average %.1f at the start, %.1f at the end"
          % (started.strftime("%Y-%m-%d"), ROUNDS, args.runs, cores, load_start, load()))
    print()
    print("| job | page | lumivo 1 thread | fastest peer | peer | ratio (spread) "
          "| lumivo %d threads | lumivo peak RSS | load |" % threads)
    print("|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        if "ratio" in r:
            peer = "%s | %.3f s | %.2fx (%.2f-%.2f)" % (r["peer_name"], r["peer"], *r["ratio"])
        else:
            peer = "- | - | -"
        print("| %s | %s, %s | %.3f s | %s | %.3f s | %.0f MB | %.1f |" % (
            r["job"], r["page"], r["depth"], r["ours"], peer, r["threads"], r["rss"], r["load"]))
    print()
    print("Commands (IN and OUT stand for the page and the output file; ImageMagick %s runs "
          "on its own threads, %d here):" % (convert_version(convert), cores))
    for job, label, command in commands:
        print("- %s, %s: `%s`" % (job, label, command))

    if args.windows:
        exe = os.path.join(os.path.abspath(args.windows), "lumivo.exe")
        wine = shutil.which("wine")
        if wine and os.path.exists(exe):
            subprocess.check_call([wine, exe, "select", SELECTION],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            print()
            print("| pipeline, Windows CLI under Wine (`lumivo.exe correct`) | page | time | "
                  "spread of the rounds' medians |")
            print("|---|---|---|---|")
            for page_name, depth, page in pages:
                times, _ = measure([("wine", [wine, exe, "correct", "{in}", "{out}"], None)],
                                   page, max(3, args.runs // 2))
                medians = [statistics.median(r) for r in times["wine"]]
                print("| | %s, %s | %.3f s | %.3f-%.3f s |" % (
                    page_name, depth, statistics.median(flat(times["wine"])), min(medians),
                    max(medians)))

    if args.large:
        large = "page_400MB.bmp"
        if not os.path.exists(large):
            subprocess.check_call([make_page, large, "kind=halftone", "width=11600",
                                   "height=11600", "angle=2"], stdout=subprocess.DEVNULL)
        size = os.path.getsize(large)
        free = [run([cli, "correct", large, "out_large.bmp"])[0] for _ in range(3)]
        f = statistics.median(free)
        print()
        print("400 MB page (11600 x 11600 colour halftone) through the pipeline: %.2f s, "
              "peak %.0f MB" % (f, peak_memory([cli, "correct", large, "out_large.bmp"]) / 1024.0))
        for factor in (2.0, 1.5):
            limit = "%dK" % (int(size * factor) // 1024)
            argv = [cli, "--temp-dir", ".", "--memory-limit", limit, "correct", large,
                    "out_large.bmp"]
            try:
                b = statistics.median(run(argv)[0] for _ in range(3))
            except RuntimeError:
                print("  under a budget of %.1f x the page: no image" % factor)
                continue
            print("  under a budget of %.1f x the page: %.2f s (%.2fx the free time), peak %.0f MB"
                  % (factor, b, b / f, peak_memory(argv) / 1024.0))


if __name__ == "__main__":
    sys.exit(main())
