"""The run of a batch on a Dask client: its tasks submitted a few at a time
to the workers that import this package at this version, their rows taken
as they finish, and every page given its row whatever happens to the
workers, the scheduler or the output folder.

Everything goes through the client given: the tasks, their results (each
future tells this run on its own client's loop that it is done) and the
scheduler's list of workers. Workers that join later (a worker restarted by
its nanny, a cluster that grows) are checked as they appear. Tasks are held
to the workers found good when they were submitted; a task whose workers
are all gone is submitted again to those there are. When no good worker is
left for worker_timeout seconds, the pages not done fail with that reason.
"""
import collections
import queue
import sys
import time
import warnings

from . import _batch_tasks
from ._batch_ledger import committed_file
from ._batch_workers import probe
from .errors import LumivoWarning

_LOOK_EVERY = 1.0


def failed_row(job, reason):
    return dict(input=job["input"], page=job["page"], output=job["output"], status="failed",
                reason=reason, angle=None, method=None, confidence=None, seconds=None,
                worker="", report=None)


class BatchRun:
    def __init__(self, client, ledger, version, pages, files, verdicts, worker_timeout,
                 progress):
        """pages: the page jobs, by number; files: the multi-page files'
        join jobs, each with the numbers of its pages in "pages"."""
        self.client = client
        self.ledger = ledger
        self.version = version
        self.pages = pages
        self.files = files
        self.verdicts = dict(verdicts)
        self.worker_timeout = worker_timeout
        self.progress = progress
        self.rows = {}
        self.natures = {}  # page number -> what the page of a multi-page file was
        self.waiting = collections.deque(range(len(pages)))
        self.ready_files = collections.deque()
        self.file_of = {n: k for k, f in enumerate(files) for n in f["pages"]}
        self.left = {k: len(f["pages"]) for k, f in enumerate(files)}
        self.joined = set()
        self.in_flight = {}  # ("page"|"file", number) -> (future, workers allowed)
        self.by_key = {}
        self.done = queue.Queue()
        self.serial = 0
        self.live = set(self.verdicts)
        self.good = {a for a, v in self.verdicts.items() if v is None}
        self.memory = {}
        self.looked = 0.0
        self.no_worker_since = None
        self.stopped = None
        self.started = time.monotonic()
        self.shown = 0.0

    # --- the loop ---------------------------------------------------------

    def run(self):
        """The rows of the pages, by number."""
        try:
            while self.waiting or self.ready_files or self.in_flight:
                self._look()
                if self.stopped:
                    self._fail_the_rest(self.stopped)
                    break
                self._fill()
                try:
                    future = self.done.get(timeout=0.2)
                except queue.Empty:
                    continue
                self._take(future)
                while not self.done.empty():
                    self._take(self.done.get_nowait())
        except BaseException:
            self.cancel()
            raise
        finally:
            if self.progress is True and not callable(self.progress):
                self._show(final=True)
        return self.rows

    def cancel(self):
        futures = [future for future, _ in self.in_flight.values()]
        self.in_flight.clear()
        self.by_key.clear()
        if futures:
            try:
                self.client.cancel(futures)
            except Exception:
                pass

    def _fill(self):
        if not self.good:
            return
        most = max(4, 2 * len(self.good))
        while len(self.in_flight) < most and (self.ready_files or self.waiting):
            if self.ready_files:
                self._submit("file", self.ready_files.popleft())
            else:
                self._submit("page", self.waiting.popleft())
            if self.stopped:
                return

    def _submit(self, kind, number):
        self.serial += 1
        key = f"lumivo-{kind}-{self.ledger.batch}-{number}-{self.serial}"
        if kind == "page":
            function, args = _batch_tasks.correct_page, (self.pages[number],)
        else:
            job = self.files[number]
            function, args = _batch_tasks.join_pages, (
                job, [self.ledger.part(n) for n in job["pages"]],
                [self.natures[n] for n in job["pages"]])
        allowed = sorted(self.good)
        try:
            future = self.client.submit(function, *args, key=key, workers=allowed,
                                        allow_other_workers=False, pure=False)
        except Exception as e:
            self.stopped = f"the scheduler took no more tasks ({type(e).__name__}: {e})"
            (self.waiting if kind == "page" else self.ready_files).appendleft(number)
            return
        self.in_flight[(kind, number)] = (future, frozenset(allowed))
        self.by_key[key] = (kind, number)
        future.add_done_callback(self.done.put)

    # --- results ----------------------------------------------------------

    def _take(self, future):
        task = self.by_key.pop(future.key, None)
        if task is None:
            return  # cancelled here, or submitted again
        del self.in_flight[task]
        kind, number = task
        result, reason = None, None
        try:
            if future.status == "finished":
                result = future.result()
            elif future.status == "error":
                reason = self._reason_of(future.exception())
            else:
                reason = "the scheduler lost the task (it was cancelled)"
        except Exception as e:
            reason = f"its result could not be fetched ({type(e).__name__}: {e})"
        if reason is not None:
            # The table says what is on disk: a file committed before its
            # worker died is written.
            job = self.pages[number] if kind == "page" else self.files[number]
            facts = committed_file(job, f"{'' if kind == 'page' else 'F'}{job['number']:08d}")
            if facts is not None:
                result, reason = (facts if kind == "page" else None), None
        if kind == "page":
            row = result if result is not None else failed_row(self.pages[number], reason)
            self._page_done(number, row)
        else:
            self._file_done(number, {"reason": reason} if reason else result)

    def _reason_of(self, error):
        name = type(error).__name__
        if name == "KilledWorker":
            limits = sorted({m for m in self.memory.values() if m})
            limit = f" (each has {limits[0] / 2**20:.0f} MB)" if len(limits) == 1 else ""
            return ("the workers that ran it died (KilledWorker): a worker dies when it runs "
                    f"out of memory{limit} or is killed; their logs say which")
        return f"{name}: {error}"

    def _page_done(self, number, row):
        if row.get("gone"):
            self.stopped = row["reason"]
        row.pop("gone", None)
        nature = row.pop("nature", None)
        if nature is not None:
            self.natures[number] = nature
        self.rows[number] = row
        file = self.file_of.get(number)
        if file is not None:
            self.left[file] -= 1
            if self.left[file] == 0:
                failed = [n for n in self.files[file]["pages"]
                          if self.rows[n]["status"] != "written"]
                if failed:
                    first = self.rows[failed[0]]
                    self._file_done(file, {"reason": f"page {first['page'] + 1} failed: "
                                                     f"{first['reason']}"})
                elif not self.stopped:
                    self.ready_files.append(file)
        self._report(row)

    def _file_done(self, number, failure):
        """failure: None when the file is written, else a dict with its reason."""
        if failure is None:
            self.joined.add(number)
            return
        if failure.get("gone"):
            self.stopped = failure["reason"]
        reason = f"the file was not written: {failure['reason']}"
        for n in self.files[number]["pages"]:
            row = self.rows.get(n)
            if row is not None and row["status"] == "written":
                self.rows[n] = dict(row, status="failed", reason=reason)

    def _fail_the_rest(self, reason):
        self.cancel()
        for number in list(self.waiting):
            self.rows[number] = failed_row(self.pages[number], reason)
            self._report(self.rows[number])
        self.waiting.clear()
        for number, job in enumerate(self.pages):
            if number not in self.rows:
                self.rows[number] = failed_row(job, reason)
                self._report(self.rows[number])
        for file in range(len(self.files)):
            if file not in self.joined:
                self._file_done(file, {"reason": reason})
        self.ready_files.clear()

    # --- the workers ------------------------------------------------------

    def _look(self):
        """Keeps the ledger's owner file fresh, and every _LOOK_EVERY
        seconds takes the scheduler's list of workers: checks the new ones,
        submits again the tasks whose workers are gone, and stops when no
        good worker has been there for worker_timeout seconds."""
        self.ledger.heartbeat()
        now = time.monotonic()
        if now - self.looked < _LOOK_EVERY:
            return
        self.looked = now
        if not self.ledger.exists():
            self.stopped = (f"the output folder of {self.ledger.path} is gone (renamed or "
                            "removed during the batch): nothing more is written")
            return
        try:
            workers = self.client.scheduler_info()["workers"]
        except Exception:
            workers = None
        if workers is not None:
            self.live = set(workers)
            self.memory = {a: w.get("memory_limit") for a, w in workers.items()}
            new = sorted(self.live - set(self.verdicts))
            if new:
                verdicts = probe(self.client, self.version, new)
                self.verdicts.update(verdicts)
                bad = {a: v for a, v in verdicts.items() if v is not None}
                if bad:
                    warn_left_out(bad)
            self.good = {a for a in self.live if self.verdicts.get(a) is None}
            for task, (future, allowed) in list(self.in_flight.items()):
                if not allowed & self.live:
                    del self.in_flight[task]
                    self.by_key.pop(future.key, None)
                    try:
                        future.cancel()
                    except Exception:
                        pass
                    kind, number = task
                    (self.waiting if kind == "page" else self.ready_files).appendleft(number)
        if self.good:
            self.no_worker_since = None
        elif self.no_worker_since is None:
            self.no_worker_since = now
        elif now - self.no_worker_since > self.worker_timeout:
            bad = "; ".join(f"{a} {v}" for a, v in sorted(self.verdicts.items())
                            if v is not None and a in self.live)
            self.stopped = (f"no worker that imports lumivo {self.version} for "
                            f"{self.worker_timeout:g} s" + (f" ({bad})" if bad else ""))

    # --- progress ---------------------------------------------------------

    def _report(self, row):
        if callable(self.progress):
            self.progress(row, len(self.rows), len(self.pages))
        elif self.progress:
            self._show()

    def _show(self, final=False):
        now = time.monotonic()
        if not final and now - self.shown < 0.1 and len(self.rows) < len(self.pages):
            return
        self.shown = now
        failed = sum(r["status"] == "failed" for r in self.rows.values())
        done, total = len(self.rows), len(self.pages)
        filled = int(30 * done / total) if total else 30
        sys.stderr.write(f"\r[{'#' * filled:<30}] {done}/{total} pages, {failed} failed, "
                         f"{now - self.started:.0f} s" + ("\n" if final else ""))
        sys.stderr.flush()


def warn_left_out(bad):
    names = "; ".join(f"{address} {reason}" for address, reason in sorted(bad.items()))
    warnings.warn(f"left out of the batch: {names}", LumivoWarning, stacklevel=4)
