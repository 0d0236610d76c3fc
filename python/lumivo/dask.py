"""Large batches of page files on a Dask cluster.

    import lumivo.dask
    table = lumivo.dask.correct_files(["scans/"], "fixed/", ops=("crop", "deskew"))
    print(lumivo.dask.format_table(table))

``correct_files`` makes one task per page (each page of a multi-page file is
a task of its own) and runs them on a ``dask.distributed`` client: the one
given, or a ``LocalCluster`` of worker processes with one thread each. The
library runs one call at a time per process, so the parallelism is the
number of worker processes.

Every result is written beside its input's name in ``out_dir``, the way the
command line writes it: a file appears whole or not at all, an input is
never overwritten, and two inputs may not share an output name.

A page whose worker dies is run again on another worker (Dask reschedules
it). No page is written twice: a page's file is committed by a hard link in
a ledger folder of the batch (``out_dir/.lumivo-BATCH``) that only one
attempt can make; an attempt that finds its page committed takes the
committed result instead of writing. The ledger and the half-written files
of dead attempts are removed when the batch ends. ``out_dir`` must therefore
be on a file system with hard links (local disks, NFS).
"""
import collections
import json
import logging
import os
import time
import uuid

from distributed import Client, LocalCluster, as_completed, get_worker
from distributed import progress as _progress_bar

from . import DEFAULT_OPS, _lumivo
from .errors import LumivoError

__all__ = ["correct_files", "format_table", "PageResult", "PAGE_EXTENSIONS"]

#: File names a folder given as an input contributes.
PAGE_EXTENSIONS = (".bmp",)

#: One row of the table correct_files returns. status is "written" or
#: "failed"; reason says why a page failed; angle is the angle Deskew turned
#: the page by (None when no Deskew ran or the page failed); seconds is the
#: time the page's successful attempt took; attempts counts the attempts
#: that started on it.
PageResult = collections.namedtuple(
    "PageResult", "input page output status reason angle seconds worker attempts")

_LEDGER_PREFIX = ".lumivo-"


def _expand(inputs):
    """The files of inputs: files as given, folders by their page files."""
    if isinstance(inputs, (str, os.PathLike)):
        inputs = [inputs]
    files = []
    for item in inputs:
        item = os.path.abspath(os.fspath(item))
        if os.path.isdir(item):
            files += sorted(os.path.join(item, name) for name in os.listdir(item)
                            if name.lower().endswith(PAGE_EXTENSIONS)
                            and os.path.isfile(os.path.join(item, name)))
        else:
            files.append(item)
    return files


def _outputs(files, out_dir):
    """The output path of each input file; refuses names two inputs share and
    outputs that would replace an input."""
    outputs = []
    seen = {}
    for path in files:
        output = os.path.join(out_dir, os.path.basename(path))
        if output in seen:
            raise ValueError(f"{path} and {seen[output]} would both be written to {output}")
        if os.path.exists(output) and os.path.exists(path) and os.path.samefile(output, path):
            raise ValueError(f"{output} is an input; choose another output folder")
        seen[output] = path
        outputs.append(output)
    return outputs


def _count_pages(path):
    """(pages, None) or (0, reason)."""
    try:
        return _lumivo.page_count(path), None
    except LumivoError as e:
        return 0, str(e)


def _worker_name():
    try:
        return get_worker().address
    except ValueError:
        return ""


def _committed(folder, key, mark, output):
    """The row of the page committed at mark, with output made that file if
    the committing attempt died before it could."""
    if not (os.path.exists(output) and os.path.samefile(mark, output)):
        partial = f"{output}.{uuid.uuid4().hex}.part"
        os.link(mark, partial)
        os.replace(partial, output)
    inode = os.stat(mark).st_ino
    for name in os.listdir(folder):
        if name.startswith(key + ".") and name.endswith(".json"):
            with open(os.path.join(folder, name)) as f:
                row = json.load(f)
            if row.pop("inode") == inode:
                return row
    raise LumivoError(f"the ledger of page {key} has no record of its file")


def correct_page(job):
    """The task of one page: corrects page job["page"] of job["input"] into
    job["output"] once, however often it is started. Returns its row of the
    table as a dict."""
    number = job["number"]
    folder = os.path.join(job["ledger"], f"{number // 1000:05d}")
    key = f"{number:08d}"
    attempt = uuid.uuid4().hex
    mark = os.path.join(folder, key + ".page")
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, f"{key}.try-{attempt}"), "w").close()
    if os.path.exists(mark):
        return _committed(folder, key, mark, job["output"])

    row = {name: job[name] for name in ("input", "page", "output")}
    row.update(status="written", reason=None, angle=None, seconds=None, worker=_worker_name())
    start = time.perf_counter()
    output_dir, output_name = os.path.split(job["output"])
    partial = os.path.join(output_dir, f".{output_name}.{job['batch']}.{attempt}.part")
    try:
        try:
            angle = _lumivo.correct_file_page(job["input"], job["page"], partial,
                                              list(job["ops"]))
        except LumivoError as e:
            row.update(status="failed", reason=str(e))
            return row
        row["angle"] = None if angle != angle else angle
        row["seconds"] = time.perf_counter() - start
        # The facts go first, named for this attempt and tied to its file, so
        # that whichever attempt comes later finds the committed file's row.
        facts = os.path.join(folder, f"{key}.{attempt}.json")
        with open(facts + ".part", "w") as out:
            json.dump(dict(row, inode=os.stat(partial).st_ino), out)
        os.replace(facts + ".part", facts)
        try:
            os.link(partial, mark)  # the commit: one attempt only gets here
        except FileExistsError:
            return _committed(folder, key, mark, job["output"])
        os.replace(partial, job["output"])
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    return row


def finish_batch(out_dir, batch):
    """Removes the batch's ledger and what dead attempts left in out_dir;
    returns the number of attempts of each page that had any."""
    ledger = os.path.join(out_dir, _LEDGER_PREFIX + batch)
    attempts = collections.Counter()
    for folder, _, names in os.walk(ledger, topdown=False):
        for name in names:
            if ".try-" in name:
                attempts[int(name.split(".", 1)[0])] += 1
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    marker = f".{batch}."
    for name in os.listdir(out_dir):
        if name.startswith(".") and marker in name and ".part" in name:
            os.remove(os.path.join(out_dir, name))
    return dict(attempts)


def _default_client(workers):
    cluster = LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1,
                           processes=True, dashboard_address=None,
                           silence_logs=logging.ERROR)
    return Client(cluster), cluster


def correct_files(inputs, out_dir, ops=DEFAULT_OPS, client=None, workers=None, progress=False):
    """Corrects every page of the inputs (files, or folders whose page files
    are taken in name order) with the stock operations ops, writing each
    result to out_dir under its input's name. Returns the table of pages, a
    list of PageResult in input and page order.

    client: a dask.distributed Client; without one a LocalCluster of
    ``workers`` processes (default: one per core), one thread each, is run
    for the batch. progress: show Dask's progress bar while the pages run
    (the cluster's dashboard shows them too)."""
    if isinstance(ops, str):
        ops = ops.split(",")
    ops = tuple(op.strip() for op in ops)
    _lumivo.correction_ids(list(ops))
    files = _expand(inputs)
    out_dir = os.path.abspath(os.fspath(out_dir))
    outputs = _outputs(files, out_dir)
    os.makedirs(out_dir, exist_ok=True)
    batch = uuid.uuid4().hex[:12]
    ledger = os.path.join(out_dir, _LEDGER_PREFIX + batch)

    own_cluster = None
    if client is None:
        client, own_cluster = _default_client(workers)
    try:
        counts = client.gather(client.map(_count_pages, files, pure=False))
        rows = []
        jobs = []
        for path, output, (count, reason) in zip(files, outputs, counts):
            if reason is not None:
                rows.append(PageResult(path, None, None, "failed", reason, None, None, None, 0))
            for page in range(count):
                jobs.append(dict(input=path, page=page, output=output, ops=ops, batch=batch,
                                 ledger=ledger, number=len(jobs)))
        futures = [client.submit(correct_page, job, pure=False,
                                 key=f"lumivo-page-{batch}-{job['number']}") for job in jobs]
        numbers = {future.key: number for number, future in enumerate(futures)}
        if progress and futures:
            _progress_bar(futures)
        done = {}
        for future in as_completed(futures):
            number = numbers[future.key]
            try:
                done[number] = future.result()
            except Exception as e:  # a page whose workers kept dying, or a fault
                job = jobs[number]
                done[number] = dict(input=job["input"], page=job["page"], output=job["output"],
                                    status="failed", reason=f"{type(e).__name__}: {e}",
                                    angle=None, seconds=None, worker="")
            future.release()
        del futures
        attempts = client.submit(finish_batch, out_dir, batch, pure=False).result()
    finally:
        if own_cluster is not None:
            client.close()
            own_cluster.close()
    for number in range(len(jobs)):
        row = done[number]
        rows.append(PageResult(attempts=attempts.get(number, 0), **row))
    order = {path: k for k, path in enumerate(files)}
    rows.sort(key=lambda r: (order[r.input], -1 if r.page is None else r.page))
    return rows


def format_table(rows):
    """The table as text, one line a page."""
    lines = [f"{'input':30} {'page':>4} {'status':8} {'angle':>10} {'seconds':>8} "
             f"{'tries':>5}  reason"]
    for r in rows:
        angle = "" if r.angle is None else f"{r.angle:.6f}"
        seconds = "" if r.seconds is None else f"{r.seconds:.3f}"
        page = "" if r.page is None else str(r.page)
        lines.append(f"{os.path.basename(r.input):30} {page:>4} {r.status:8} {angle:>10} "
                     f"{seconds:>8} {r.attempts:>5}  {r.reason or ''}")
    return "\n".join(lines)
