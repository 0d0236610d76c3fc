"""The tasks of a batch, as the workers run them. Each returns its row of the
table as a dict and never raises for a page: a failure is a row with its
reason. A row with ``gone`` set says the output folder has disappeared."""
import os
import time

from distributed import get_worker

from . import _lumivo
from ._batch_ledger import Commit, FolderGone
from .errors import LumivoError

# The library's own form of a page, in which the pages of a multi-page file
# wait until they are joined: lossless, and read back as it was written.
_PART_FORMAT = "part.bmp"


def _worker_name():
    try:
        return get_worker().address
    except ValueError:
        return ""


def _gone_row(row, job):
    return dict(row, status="failed", gone=True,
                reason=f"the output folder {os.path.dirname(job['ledger'])} is gone "
                       "(renamed or removed during the batch): nothing more is written")


def correct_page(job):
    """Corrects page job["page"] of job["input"] once, however often it is
    started, into job["output"] (a one-page file) or, for a page of a
    multi-page file, into the ledger."""
    row = {name: job[name] for name in ("input", "page", "output")}
    row.update(status="written", reason=None, angle=None, method=None, confidence=None,
               seconds=None, worker=_worker_name(), report=None)
    commit = None
    try:
        commit = Commit(job, f"{job['number']:08d}")
        if commit.done():
            return commit.committed()
        start = time.perf_counter()
        facts = _lumivo.correct_file_page(
            job["input"], job["page"], commit.partial,
            job["output"] if job["place"] else _PART_FORMAT,
            (job["format"] or "") if job["place"] else "", list(job["ops"]), job["dpi"] or 0.0)
        row.update((name, facts[name]) for name in ("angle", "method", "confidence", "report"))
        row["seconds"] = time.perf_counter() - start
        return commit.commit(row)
    except FolderGone:
        return _gone_row(row, job)
    except (LumivoError, OSError) as e:
        if commit is not None:
            commit.discard()
        if not os.path.isdir(job["ledger"]):
            return _gone_row(row, job)
        return dict(row, status="failed", reason=str(e) or type(e).__name__, angle=None,
                    method=None, confidence=None, report=None)


def join_pages(job, parts):
    """Writes the committed pages at parts, in order, as one file at
    job["output"], once. None when it is written, else the reason it is
    not."""
    commit = None
    try:
        commit = Commit(job, f"F{job['number']:08d}")
        if commit.done():
            commit.committed()
            return None
        _lumivo.join_page_files(parts, commit.partial, job["output"], job["format"] or "",
                                job["input"])
        commit.commit({})
        return None
    except FolderGone:
        return _gone_row({}, job)
    except (LumivoError, OSError) as e:
        if commit is not None:
            commit.discard()
        if not os.path.isdir(job["ledger"]):
            return _gone_row({}, job)
        return {"status": "failed", "reason": str(e) or type(e).__name__}
