#!/usr/bin/python3
"""Pages per second of lumivo.dask on one machine against the number of
worker processes, next to the command line's batch on the same folder, and
the per-page overhead of both paths.

    PYTHONPATH=build/native/python /usr/bin/python3 bench/python_batch.py \
        --build build/native [--pages 64] [--size 1240x1754] [--workers 1,2,4,8,16]

The pages are generated scans (half grey, half colour) in a temporary
folder. Throughput is pages / wall time of the whole batch, cluster start-up
excepted. The per-page overhead is measured on 16 x 16 pages, where the
library's own work is next to nothing: the wall time per page of one worker
(or of one command-line process at a time) less the time inside the library.
"""
import argparse
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import time

from distributed import Client, LocalCluster

import lumivo.dask

OPS = ("crop", "deskew", "autodensity", "descreen")


def make_pages(build, folder, count, width, height):
    os.makedirs(folder, exist_ok=True)
    for k in range(count):
        subprocess.run([os.path.join(build, "make_page"), os.path.join(folder, f"p{k:04d}.bmp"),
                        f"angle={(k % 9) - 4}", f"width={width}", f"height={height}",
                        f"bits={24 if k % 2 else 8}", f"seed={k}"], check=True)


def dask_batch(folder, out, workers):
    """(seconds, rows) of one batch on a fresh cluster of workers processes."""
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                           dashboard_address=None, silence_logs=logging.CRITICAL)
    client = Client(cluster)
    try:
        client.run(lambda: __import__("lumivo._lumivo"))
        shutil.rmtree(out, ignore_errors=True)
        start = time.perf_counter()
        rows = lumivo.dask.correct_files(folder, out, ops=OPS, client=client)
        return time.perf_counter() - start, rows
    finally:
        client.close()
        cluster.close()


def cli_batch(build, folder, out, jobs):
    """Seconds of the command line on the folder with jobs processes: its own
    -j batch when it has one, else one process per page, jobs at a time."""
    cli = os.path.join(build, "lumivo")
    settings = tempfile.mkdtemp()
    # A private copy, so that its saved selection is this run's alone.
    for name in os.listdir(build):
        if name == "lumivo" or name.startswith("liblumivo"):
            shutil.copy(os.path.join(build, name), settings)
    cli = os.path.join(settings, "lumivo")
    subprocess.run([cli, "select", ",".join(OPS)], check=True)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    names = sorted(os.listdir(folder))
    has_batch = "-j" in subprocess.run([cli, "--help"], capture_output=True, text=True).stdout
    start = time.perf_counter()
    if has_batch:
        subprocess.run([cli, "correct", "--ops", ",".join(OPS), "-j", str(jobs), "-o", out,
                        *[os.path.join(folder, n) for n in names]], check=True,
                       capture_output=True)
    else:
        running = []
        for name in names:
            if len(running) >= jobs:
                running.pop(0).wait()
            running.append(subprocess.Popen([cli, "correct", os.path.join(folder, name),
                                             os.path.join(out, name)],
                                            stderr=subprocess.DEVNULL))
        for p in running:
            p.wait()
    seconds = time.perf_counter() - start
    shutil.rmtree(settings)
    return seconds, "-j batch" if has_batch else "process per page"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/native")
    parser.add_argument("--pages", type=int, default=64)
    parser.add_argument("--size", default="1240x1754")
    cores = os.cpu_count() or 1
    steps = sorted({1, 2, 4, 8, 16, cores} & set(range(1, cores + 1)))
    parser.add_argument("--workers", default=",".join(map(str, steps)))
    args = parser.parse_args()
    width, height = map(int, args.size.split("x"))
    counts = [int(w) for w in args.workers.split(",")]

    work = tempfile.mkdtemp(prefix="lumivo-bench-")
    try:
        pages = os.path.join(work, "pages")
        make_pages(args.build, pages, args.pages, width, height)
        print(f"{args.pages} pages of {width} x {height}, ops {','.join(OPS)}, {cores} cores")
        print(f"{'processes':>9} {'dask pages/s':>13} {'speed-up':>9} {'cli pages/s':>12}")
        base = None
        for n in counts:
            seconds, rows = dask_batch(pages, os.path.join(work, "out"), n)
            assert all(r.status == "written" for r in rows)
            cli_seconds, how = cli_batch(args.build, pages, os.path.join(work, "cli"), n)
            rate = args.pages / seconds
            base = base or rate
            print(f"{n:>9} {rate:>13.2f} {rate / base:>9.2f} {args.pages / cli_seconds:>12.2f}")
        print(f"(command line: {how})")

        tiny = os.path.join(work, "tiny")
        make_pages(args.build, tiny, 200, 16, 16)
        seconds, rows = dask_batch(tiny, os.path.join(work, "out"), 1)
        inside = sum(r.seconds for r in rows) / len(rows)
        cli_seconds, _ = cli_batch(args.build, tiny, os.path.join(work, "cli"), 1)
        print(f"per-page overhead, one worker: dask {1000 * (seconds / len(rows) - inside):.2f} ms,"
              f" command line {1000 * (cli_seconds / len(rows) - inside):.2f} ms"
              f" (library {1000 * inside:.3f} ms a page)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
