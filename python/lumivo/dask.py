"""Large batches of page files on a Dask cluster.

    import lumivo.dask
    table = lumivo.dask.correct_files(["scans/"], "fixed/",
                                      ops=("crop", "deskew", "trim", "autodensity", "descreen"))
    print(lumivo.dask.format_table(table))

``correct_files`` makes one task per page (each page of a multi-page TIFF is
a task of its own) and runs them on a ``dask.distributed`` client: the one
given, or a ``LocalCluster`` of worker processes with one thread each. The
library runs one call at a time per process, so the parallelism is the
number of worker processes.

Every result is written beside its input's name in ``out_dir``, the way the
command line writes it: a file appears whole or not at all, an input is
never overwritten, and two inputs may not share an output name. The pages
of a multi-page file come together again in one file of the same name, in
their order, once all of them are done.

A page whose worker dies is run again on another worker (Dask reschedules
it). No page is written twice: a page's file is committed by a hard link in
a ledger folder of the batch (``out_dir/.lumivo-BATCH``) that only one
attempt can make, and an attempt that finds its page committed takes the
committed result instead of writing; a multi-page file is committed the
same way. The ledger and what dead attempts left behind are removed when
the batch ends. ``out_dir`` must therefore be on a file system with hard
links (local disks, NFS).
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
PAGE_EXTENSIONS = (".bmp", ".dib", ".tif", ".tiff", ".png", ".jpg", ".jpeg", ".jpe", ".pnm",
                   ".pbm", ".pgm", ".ppm", ".pdf")

#: One row of the table correct_files returns. status is "written" or
#: "failed"; reason says why a page failed; angle is the skew angle of the
#: page's borders in degrees as the library measured it, by Crop's edge
#: tracing or Deskew's measurement (None when ops measure nothing or the page
#: failed);
#: seconds is the
#: time the page's successful attempt took; attempts counts the attempts
#: that started on it; report says what each operation did to a written page
#: (the command line's -v line: the crop kept, the angle Deskew turned by, or
#: why an operation left the page).
PageResult = collections.namedtuple(
    "PageResult", "input page output status reason angle seconds worker attempts report",
    defaults=(None,))

_LEDGER_PREFIX = ".lumivo-"
# The library's own form of a page, which the pages of a multi-page file
# wait in until they are joined: lossless, and read back as it was written.
_PART_FORMAT = "part.bmp"
_LEDGER_SHARD = 1000


def _expand(inputs):
    """The files of inputs, as absolute paths: files as given, folders by
    their page files in name order."""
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


def _may_hold_pages(path):
    """Whether a file may hold more than one page: a TIFF or a PDF, or a name
    that does not say."""
    name = path.lower()
    return name.endswith((".tif", ".tiff", ".pdf")) or not name.endswith(PAGE_EXTENSIONS)


def _count_pages(path):
    """(pages, None) or (0, reason)."""
    try:
        return _lumivo.PageFileReader(path).page_count, None
    except LumivoError as e:
        return 0, str(e)


def _worker_name():
    try:
        return get_worker().address
    except ValueError:
        return ""


class _Commit:
    """The commit of one file of the batch (a page, or a multi-page file):
    the finished file is hard-linked into the ledger under the commit's key,
    which one attempt only can do, and then, when it has a place of its own,
    renamed into place. The facts of the attempt wait beside it, tied to the
    file by its inode, so that a later attempt finds the committed file's."""

    def __init__(self, job, key):
        self.folder = os.path.join(job["ledger"], f"{job['number'] // _LEDGER_SHARD:05d}")
        self.key = key
        self.mark = os.path.join(self.folder, key + ".file")
        self.place = job["place"]
        self.attempt = uuid.uuid4().hex
        os.makedirs(self.folder, exist_ok=True)
        open(os.path.join(self.folder, f"{key}.try-{self.attempt}"), "w").close()
        directory, name = os.path.split(self.place or job["output"])
        self.partial = os.path.join(directory,
                                    f".{name}.{job['batch']}.{self.attempt}.part")

    def done(self):
        return os.path.exists(self.mark)

    def committed(self):
        """The facts of the committed file, with its place made that file if
        the committing attempt died before it could."""
        if self.place and not (os.path.exists(self.place) and
                               os.path.samefile(self.mark, self.place)):
            partial = f"{self.partial}.again"
            os.link(self.mark, partial)
            os.replace(partial, self.place)
        inode = os.stat(self.mark).st_ino
        for name in os.listdir(self.folder):
            if name.startswith(self.key + ".") and name.endswith(".json"):
                with open(os.path.join(self.folder, name)) as f:
                    facts = json.load(f)
                if facts.pop("inode") == inode:
                    return facts
        raise LumivoError(f"the ledger of {self.key} has no record of its file")

    def commit(self, facts):
        """Commits the file at self.partial with its facts; the committed
        file's facts, this attempt's or an earlier one's."""
        try:
            record = os.path.join(self.folder, f"{self.key}.{self.attempt}.json")
            with open(record + ".part", "w") as out:
                json.dump(dict(facts, inode=os.stat(self.partial).st_ino), out)
            os.replace(record + ".part", record)
            try:
                os.link(self.partial, self.mark)
            except FileExistsError:
                return self.committed()
            if self.place:
                os.replace(self.partial, self.place)
            return facts
        finally:
            self.discard()

    def discard(self):
        if os.path.exists(self.partial):
            os.remove(self.partial)


def correct_page(job):
    """The task of one page: corrects page job["page"] of job["input"] once,
    however often it is started, into job["output"] (a one-page file) or,
    for a page of a multi-page file, into the ledger. Returns its row of the
    table as a dict."""
    commit = _Commit(job, f"{job['number']:08d}")
    if commit.done():
        return commit.committed()
    row = {name: job[name] for name in ("input", "page", "output")}
    row.update(status="written", reason=None, angle=None, seconds=None, worker=_worker_name())
    start = time.perf_counter()
    try:
        angle, report = _lumivo.correct_file_page(
            job["input"], job["page"], commit.partial,
            job["output"] if job["place"] else _PART_FORMAT, list(job["ops"]))
    except LumivoError as e:
        commit.discard()
        row.update(status="failed", reason=str(e))
        return row
    row["angle"] = None if angle != angle else angle
    row["report"] = report
    row["seconds"] = time.perf_counter() - start
    return commit.commit(row)


def join_pages(job, *rows):
    """The task of a multi-page file once its pages are done: writes them,
    in order, as one file at job["output"], once. None when it is written,
    else the reason it is not."""
    failed = [r for r in rows if r["status"] != "written"]
    if failed:
        return f"page {failed[0]['page'] + 1} failed: {failed[0]['reason']}"
    commit = _Commit(job, f"F{job['number']:08d}")
    if commit.done():
        commit.committed()
        return None
    parts = [os.path.join(job["ledger"], f"{n // _LEDGER_SHARD:05d}", f"{n:08d}.file")
             for n in job["pages"]]
    try:
        _lumivo.join_page_files(parts, commit.partial, job["output"], job["input"])
    except LumivoError as e:
        commit.discard()
        return str(e)
    commit.commit({})
    return None


def finish_batch(out_dir, batch):
    """Removes the batch's ledger and what dead attempts left in out_dir;
    returns the number of attempts of each page that had any."""
    ledger = os.path.join(out_dir, _LEDGER_PREFIX + batch)
    attempts = collections.Counter()
    for folder, _, names in os.walk(ledger, topdown=False):
        for name in names:
            if ".try-" in name and name[0].isdigit():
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
                           silence_logs=logging.CRITICAL)
    return Client(cluster), cluster


def _failed_row(job, reason):
    return dict(input=job["input"], page=job["page"], output=job["output"], status="failed",
                reason=reason, angle=None, seconds=None, worker="")


def correct_files(inputs, out_dir, ops=DEFAULT_OPS, client=None, workers=None, progress=False):
    """Corrects every page of the inputs (files, or folders whose page files
    are taken in name order) with the operations ops (by default the whole
    job, lumivo.DEFAULT_OPS), writing each
    result to out_dir under its input's name. Returns the table of pages, a
    list of PageResult in input and page order; a file that cannot be read
    has one row with page None.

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
        # Only a TIFF or a PDF can hold several pages; other files are one page each
        # and are not opened twice.
        several = [k for k, path in enumerate(files) if _may_hold_pages(path)]
        counts = [(1, None)] * len(files)
        for k, count in zip(several, client.gather(
                client.map(_count_pages, [files[k] for k in several], pure=False))):
            counts[k] = count
        rows = []
        jobs = []
        joins = []
        for number, (path, output, (count, reason)) in enumerate(zip(files, outputs, counts)):
            if reason is not None:
                rows.append(PageResult(path, None, output, "failed", reason, None, None, None, 0))
            first = len(jobs)
            for page in range(count):
                jobs.append(dict(input=path, page=page, output=output, ops=ops, batch=batch,
                                 ledger=ledger, number=len(jobs),
                                 place=output if count == 1 else None))
            if count > 1:
                joins.append(dict(input=path, page=None, output=output, batch=batch,
                                  ledger=ledger, number=number, place=output,
                                  pages=list(range(first, len(jobs)))))
        futures = [client.submit(correct_page, job, pure=False,
                                 key=f"lumivo-page-{batch}-{job['number']}") for job in jobs]
        join_futures = [client.submit(join_pages, join, *[futures[n] for n in join["pages"]],
                                      pure=False, key=f"lumivo-file-{batch}-{join['number']}")
                        for join in joins]
        numbers = {future.key: number for number, future in enumerate(futures)}
        if progress and futures:
            _progress_bar(futures + join_futures)
        done = {}
        for future, result in as_completed(futures, with_results=True, raise_errors=False):
            number = numbers[future.key]
            if future.status == "finished":
                done[number] = result
                continue
            # A page whose workers kept dying, or a fault of the task itself.
            error = result[1] if isinstance(result, tuple) else result
            done[number] = _failed_row(jobs[number], f"{type(error).__name__}: {error}")
        for join, future in zip(joins, join_futures):
            try:
                reason = future.result()
            except Exception as e:
                reason = f"{type(e).__name__}: {e}"
            if reason is not None:
                for n in join["pages"]:
                    if done[n]["status"] == "written":
                        done[n] = _failed_row(jobs[n], f"the file was not written: {reason}")
        del futures, join_futures
        attempts = client.submit(finish_batch, out_dir, batch, pure=False).result()
    finally:
        if own_cluster is not None:
            client.close()
            own_cluster.close()
    for number in range(len(jobs)):
        rows.append(PageResult(attempts=attempts.get(number, 0), **done[number]))
    order = {path: k for k, path in enumerate(files)}
    rows.sort(key=lambda r: (order[r.input], -1 if r.page is None else r.page))
    return rows


def format_table(rows):
    """The table as text, one line a page."""
    lines = [f"{'input':30} {'page':>4} {'status':8} {'angle':>10} {'seconds':>8} "
             f"{'tries':>5}  reason, or what was done"]
    for r in rows:
        angle = "" if r.angle is None else f"{r.angle:.6f}"
        seconds = "" if r.seconds is None else f"{r.seconds:.3f}"
        page = "" if r.page is None else str(r.page)
        lines.append(f"{os.path.basename(r.input):30} {page:>4} {r.status:8} {angle:>10} "
                     f"{seconds:>8} {r.attempts:>5}  {r.reason or r.report or ''}")
    return "\n".join(lines)
