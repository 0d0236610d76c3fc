"""The tasks of a batch, as the workers run them. Each returns its row of the
table as a dict and never raises for a page: a failure is a row with its
reason. A row with ``gone`` set says the output folder has disappeared."""
import base64
import os
import time

from distributed import get_worker

from . import _lumivo
from ._batch_ledger import Commit, FolderGone
from .errors import LumivoError

# The library's own form of a page, in which the pages of a multi-page file
# wait until they are joined: lossless, and read back as it was written. What
# the page was in its input beyond its pixels (its compression, JPEG quality,
# colour profile), which such a file does not keep, goes with the page's row
# as its "nature" and is handed to the join.
_PART_FORMAT = "part.bmp"
# A page that still holds its input's JPEG stream waits as a PDF of that
# stream instead, so that the joined file takes the stream as the command
# line's does.
_PART_KEEPING_JPEG = "part.pdf"


def _stored_nature(nature):
    """A page's nature as the ledger's JSON record keeps it."""
    return dict(nature, icc=base64.b64encode(nature["icc"]).decode("ascii"))


def _taken_nature(nature):
    return dict(nature, icc=base64.b64decode(nature["icc"]))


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
            (job["format"] or "") if job["place"] else "", list(job["ops"]), job["dpi"] or 0.0,
            "" if job["place"] else _PART_KEEPING_JPEG)
        row.update((name, facts[name]) for name in ("angle", "method", "confidence", "report"))
        if not job["place"]:
            row["nature"] = _stored_nature(facts["nature"])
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


def join_pages(job, parts, natures):
    """Writes the committed pages at parts, in order, as one file at
    job["output"], once, each page in kind of its nature (the "nature" of
    its row). None when it is written, else the reason it is not."""
    commit = None
    try:
        commit = Commit(job, f"F{job['number']:08d}")
        if commit.done():
            commit.committed()
            return None
        _lumivo.join_page_files(parts, commit.partial, job["output"], job["format"] or "",
                                job["input"], [_taken_nature(n) for n in natures])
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
