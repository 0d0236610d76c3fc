"""Large batches of page files on a Dask cluster.

    import lumivo.dask

    if __name__ == "__main__":   # the worker processes run this file again
        table = lumivo.dask.correct_files(["scans/"], "fixed/")
        print(lumivo.dask.format_table(table))

``correct_files`` makes one task per page (each page of a multi-page TIFF is
a task of its own, read, corrected and written on its worker one page at a
time) and runs them on a ``dask.distributed`` client: the one given, or a
``LocalCluster`` of worker processes with one thread each that it starts and
stops itself. The library runs one call at a time per process, so the
parallelism is the number of worker processes. The client and the workers
must see the inputs and the output folder under the same paths.

Every result is written under its input's name in ``out_dir``, the way the
command line's batch writes it: a file appears whole or not at all, an input
is never overwritten, and two inputs may not share an output name. The
pages of a multi-page file come together again in one file of the same
name, in their order, once all of them are done.

The batch can be left running: it returns its table whatever happens, one
row per page, with the reason of each failure. Workers that do not import
this package at this version are left out with a LumivoWarning that names
them. A page whose worker dies is run again on another worker (Dask
reschedules it); no page is written twice, because a page's file is
committed by a hard link in a ledger folder of the batch
(``out_dir/.lumivo-BATCH``) that only one attempt can make. The ledger and
what dead attempts left behind are removed when the batch ends, and the
ledgers of batches whose client was killed are removed when the next batch
on the folder starts. ``out_dir`` must therefore be on a file system with
hard links (local disks, NFS). An output folder that disappears during the
batch (renamed or removed) is never made again: the pages not yet written
fail with that reason. ``skip_existing=True`` leaves out the files whose
output exists, so that a batch that was stopped resumes.
"""
import collections
import logging
import math
import os
import warnings
from numbers import Real

from . import DEFAULT_OPS, __version__, _lumivo
from ._batch_ledger import Ledger, clean_stale
from ._batch_plan import may_hold_pages, plan_files
from ._batch_run import BatchRun, warn_left_out
from ._batch_workers import UnguardedScript, check_guarded, probe
from .errors import LumivoError, LumivoWarning

__all__ = ["correct_files", "format_table", "PageResult", "UnguardedScript"]

#: One row of the table correct_files returns. status is "written",
#: "failed" or "skipped" (skip_existing: the output was there; page is None);
#: reason says why a page failed or was skipped; angle is the angle in
#: degrees Deskew turned the page by, method what it measured the angle by
#: ("border" or "content"; "none" when it left the page, the angle then 0)
#: and confidence how sure that measurement was (all None when ops have no
#: Deskew or the page failed); seconds is the time the page took on its
#: worker; worker is the address of the worker that wrote it; attempts
#: counts the attempts that started on it; report says what each operation
#: did to a written page (the command line's -v line: the crop kept, the
#: angle Deskew turned by, or why an operation left the page). A file that
#: cannot be read has one row, with page None.
PageResult = collections.namedtuple(
    "PageResult",
    "input page output status reason angle method confidence seconds worker attempts report",
    defaults=(None,))


def _default_client(workers):
    from distributed import Client, LocalCluster
    cluster = LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1,
                           processes=True, dashboard_address=":0",
                           silence_logs=logging.CRITICAL)
    return Client(cluster, set_as_default=False), cluster


def _count_pages(path):
    """(pages, None) or (0, reason)."""
    try:
        return _lumivo.PageFileReader(path).page_count, None
    except LumivoError as e:
        return 0, str(e)


def _operation_list(ops):
    if isinstance(ops, str):
        ops = ops.split(",")
    ops = tuple(str(op).strip() for op in ops)
    _lumivo.correction_ids(list(ops))
    return ops


def _batch_dpi(dpi):
    if dpi is None:
        return None
    if isinstance(dpi, bool) or not isinstance(dpi, Real) or not math.isfinite(dpi) or \
            not 1 <= dpi <= 32767:
        raise ValueError(f"dpi is a number of dots per inch from 1 to 32767, not {dpi!r}")
    return float(dpi)


def _batch_format(format):
    if format is None:
        return None
    name = _lumivo.format_named(str(format))
    if not name:
        raise ValueError(f"format is tiff, png, jpeg, pnm or bmp, not {format!r}")
    return name


def correct_files(inputs, out_dir, ops=DEFAULT_OPS, client=None, workers=None, progress=False,
                  recursive=False, format=None, dpi=None, skip_existing=False,
                  worker_timeout=120):
    """Corrects every page of the inputs (files, or folders whose page files
    are taken in name order; with ``recursive`` their subfolders too) with
    the operations ops (by default the whole job, lumivo.DEFAULT_OPS),
    writing each result to out_dir under its input's name (and subfolder).
    Returns the table of pages, a list of PageResult in input and page
    order.

    client: a dask.distributed Client; without one a LocalCluster of
    ``workers`` processes (default: one per core), one thread each, is run
    for the batch (and then the call must be under ``if __name__ ==
    "__main__":`` in a script, UnguardedScript says so otherwise).
    progress: True for a bar on standard error, or a function called with
    (row, pages done, pages) as each page is done. format: write every
    output in this format ("tiff", "png", "jpeg", "pnm", "bmp", "pdf") under its
    extension. dpi: take every page as having this resolution. skip_existing:
    leave out the files whose output exists. worker_timeout: seconds the
    batch waits for a worker that can take its pages before failing those
    left."""
    ops = _operation_list(ops)
    format = _batch_format(format)
    dpi = _batch_dpi(dpi)
    out_dir = os.path.abspath(os.fspath(out_dir))
    check_guarded("lumivo.dask.correct_files", starts_processes=client is None)
    plan = plan_files(inputs, out_dir, recursive, format)

    own_cluster = None
    if client is None:
        client, own_cluster = _default_client(workers)
    try:
        verdicts = probe(client, __version__)
        bad = {a: v for a, v in verdicts.items() if v is not None}
        if verdicts and len(bad) == len(verdicts):
            raise LumivoError("no worker can run the batch: " + "; ".join(
                f"{a} {v}" for a, v in sorted(bad.items())))
        if bad:
            warn_left_out(bad)
        return _run(client, plan, out_dir, ops, format, dpi, skip_existing, verdicts,
                    worker_timeout, progress)
    finally:
        if own_cluster is not None:
            client.close()
            own_cluster.close()


def _run(client, plan, out_dir, ops, format, dpi, skip_existing, verdicts, worker_timeout,
         progress):
    os.makedirs(out_dir, exist_ok=True)
    folders = sorted({out_dir} | {os.path.dirname(output) for _, output in plan})
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
    removed = clean_stale(out_dir, folders)
    if removed:
        warnings.warn(f"removed the ledgers of batches that were killed: {', '.join(removed)}",
                      LumivoWarning, stacklevel=3)
    ledger = Ledger(out_dir, __version__)
    rows = []  # (file index, page, row)
    pages, files = [], []
    for index, (path, output) in enumerate(plan):
        if skip_existing and os.path.exists(output):
            rows.append((index, -1, dict(input=path, page=None, output=output,
                                         status="skipped", reason=f"{output} exists")))
            continue
        count, reason = _count_pages(path) if may_hold_pages(path) else (1, None)
        if reason is not None:
            rows.append((index, -1, dict(input=path, page=None, output=output,
                                         status="failed", reason=reason)))
            continue
        common = dict(input=path, output=output, ops=ops, format=format, dpi=dpi,
                      batch=ledger.batch, ledger=ledger.path, index=index)
        first = len(pages)
        for page in range(count):
            pages.append(dict(common, page=page, number=len(pages),
                              place=output if count == 1 else None))
        if count > 1:
            files.append(dict(common, page=None, number=len(files), place=output,
                              pages=list(range(first, len(pages)))))
    done = {}
    try:
        done = BatchRun(client, ledger, __version__, pages, files, verdicts, worker_timeout,
                        progress).run()
    finally:
        attempts = ledger.finish(folders)
    for number, job in enumerate(pages):
        row = done[number]
        if row["status"] == "written" and not os.path.exists(row["output"]):
            row = dict(row, status="failed",
                       reason="written, but not there when the batch ended (moved or removed)")
        rows.append((job["index"], job["page"],
                     dict(row, attempts=attempts.get(number, 0))))
    rows.sort(key=lambda r: (r[0], r[1]))
    fields = PageResult._fields
    return [PageResult(**{name: row.get(name) for name in fields}) for _, _, row in rows]


def format_table(rows):
    """The table as text, one line a page."""
    lines = [f"{'input':30} {'page':>4} {'status':8} {'angle':>10} {'method':8} "
             f"{'seconds':>8} {'tries':>5}  reason, or what was done"]
    for r in rows:
        angle = "" if r.angle is None else f"{r.angle:.6f}"
        seconds = "" if r.seconds is None else f"{r.seconds:.3f}"
        page = "" if r.page is None else str(r.page)
        lines.append(f"{os.path.basename(r.input):30} {page:>4} {r.status:8} {angle:>10} "
                     f"{r.method or '':8} {seconds:>8} {r.attempts or 0:>5}  {r.reason or r.report or ''}")
    return "\n".join(lines)
