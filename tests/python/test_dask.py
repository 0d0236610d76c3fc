"""Batches on Dask: the command line's bytes for every page, every page
written once even when a worker dies mid-batch, and bad inputs kept out."""
import logging
import os
import signal
import threading
import time

import shutil

import dask
import pytest
from distributed import Client, LocalCluster

import lumivo
import lumivo.dask

OPS = ("crop", "deskew", "autodensity", "descreen")


BOOK = "book.tif"
BOOK_PAGES = 3


@pytest.fixture(scope="module")
def sources(tmp_path_factory, make_page):
    """Generated pages of both depths: those of the batch, and those that
    become the pages of a multi-page TIFF."""
    pages = tmp_path_factory.mktemp("sources")
    for k in range(8 + BOOK_PAGES):
        make_page(pages / f"page{k}.bmp", angle=(k - 4) * 1.5, width=700 + 20 * k, height=900,
                  bits=24 if k % 2 else 8, seed=k)
    return pages


@pytest.fixture(scope="module")
def folder(sources, tmp_path_factory):
    """The batch: eight one-page files and a TIFF of three pages."""
    pages = tmp_path_factory.mktemp("batch")
    for k in range(8):
        shutil.copy(sources / f"page{k}.bmp", pages)
    book = [next(lumivo.read(sources / f"page{8 + k}.bmp")) for k in range(BOOK_PAGES)]
    lumivo.write(pages / BOOK, book, dpi=300)
    return pages


@pytest.fixture(scope="module")
def expected(folder, cli, tmp_path_factory):
    """What the command line's own batch makes of the folder."""
    out = tmp_path_factory.mktemp("cli")
    cli("correct", "--ops", ",".join(OPS), "-j", "2", "-o", out,
        *sorted(folder / name for name in os.listdir(folder)))
    return {name: (out / name).read_bytes() for name in os.listdir(out)}


def check_batch(rows, out, expected, names):
    pages = [(n, p) for n in names for p in range(BOOK_PAGES if n == BOOK else 1)]
    assert [(os.path.basename(r.input), r.page) for r in rows] == pages
    assert all(r.status == "written" and r.reason is None for r in rows), rows
    assert sorted(os.listdir(out)) == sorted(names)  # no ledger, no half-written files
    for name in names:
        assert (out / name).read_bytes() == expected[name], name


def test_folder_on_a_local_cluster(folder, expected, tmp_path):
    rows = lumivo.dask.correct_files(folder, tmp_path / "out", ops=OPS, workers=2)
    names = sorted(os.listdir(folder))
    check_batch(rows, tmp_path / "out", expected, names)
    assert all(r.attempts == 1 and r.seconds > 0 and r.worker for r in rows)
    assert len({r.worker for r in rows}) == 2
    skews = {os.path.basename(r.input): r.angle for r in rows}
    assert skews["page0.bmp"] < 0 < skews["page7.bmp"]
    assert [r.output for r in rows if r.input.endswith(BOOK)] == [str(tmp_path / "out" / BOOK)] * 3
    assert "page0.bmp" in lumivo.dask.format_table(rows)
    # Each page says what was done to it, as the command line's -v does.
    assert all(r.report.startswith("crop: ") and "deskew: " in r.report for r in rows)


def run_killing_a_worker(inputs, out, allowed_failures):
    """Runs a batch on three worker processes and kills the worker of a page
    that has started and is not committed. (rows, number of that page)."""
    with dask.config.set({"distributed.scheduler.allowed-failures": allowed_failures}):
        cluster = LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=logging.CRITICAL)
    client = Client(cluster)
    try:
        pids = client.run(os.getpid)
        result = {}
        batch = threading.Thread(target=lambda: result.update(
            rows=lumivo.dask.correct_files(inputs, out, ops=OPS, client=client)))
        batch.start()
        killed = None
        deadline = time.monotonic() + 60
        while killed is None and batch.is_alive() and time.monotonic() < deadline:
            for worker, keys in client.processing().items():
                started = [k for k in keys if k.startswith("lumivo-page-")
                           and started_uncommitted(out, int(k.rsplit("-", 1)[1]))]
                if started:
                    os.kill(pids[worker], signal.SIGKILL)
                    killed = int(started[0].rsplit("-", 1)[1])
                    break
            time.sleep(0.002)
        batch.join(120)
        assert killed is not None, "the batch ended before a worker could be killed"
        return result["rows"], killed
    finally:
        client.close()
        cluster.close()


def test_a_worker_killed_mid_batch(folder, expected, tmp_path):
    rows, killed = run_killing_a_worker(
        [folder / name for name in sorted(os.listdir(folder))], tmp_path / "out", 3)
    check_batch(rows, tmp_path / "out", expected, sorted(os.listdir(folder)))
    assert rows[killed].attempts >= 2


def test_a_page_whose_worker_always_dies(folder, expected, tmp_path):
    # With no second chance the pages of the dead worker fail; the others are
    # written, and nothing of the failed ones is left behind.
    names = [n for n in sorted(os.listdir(folder)) if n != BOOK]
    rows, killed = run_killing_a_worker([folder / n for n in names], tmp_path / "out", 0)
    failed = {os.path.basename(r.input) for r in rows if r.status == "failed"}
    assert names[killed] in failed and len(failed) < len(names)
    assert all("KilledWorker" in r.reason for r in rows if r.status == "failed")
    assert sorted(os.listdir(tmp_path / "out")) == sorted(set(names) - failed)
    for name in set(names) - failed:
        assert (tmp_path / "out" / name).read_bytes() == expected[name]


_JOIN_PAGES = lumivo.dask.join_pages
_CORRECT_PAGE = lumivo.dask.correct_page


def join_then_die(job, *rows):
    _JOIN_PAGES(job, *rows)
    raise RuntimeError("the worker died after its commit")


def correct_then_die(job):
    _CORRECT_PAGE(job)
    raise RuntimeError("the worker died after its commit")


@pytest.mark.parametrize("task,dying,names", [
    ("join_pages", join_then_die, [BOOK, "page2.bmp"]),
    ("correct_page", correct_then_die, ["page2.bmp", "page3.bmp"])])
def test_a_file_committed_before_its_worker_died_is_written(folder, expected, tmp_path,
                                                            monkeypatch, task, dying, names):
    # The table says what is on disk: a file whose task committed it and then
    # failed (its worker dying after the commit, each time) is written.
    monkeypatch.setattr(lumivo.dask, task, dying)
    cluster = LocalCluster(n_workers=1, threads_per_worker=1, processes=False,
                           dashboard_address=None, silence_logs=logging.CRITICAL)
    client = Client(cluster)
    try:
        rows = lumivo.dask.correct_files([folder / n for n in names], tmp_path / "out", ops=OPS,
                                         client=client)
    finally:
        client.close()
        cluster.close()
    check_batch(rows, tmp_path / "out", expected, sorted(names))


def started_uncommitted(out, number):
    ledgers = [n for n in os.listdir(out) if n.startswith(".lumivo-")] if out.exists() else []
    for ledger in ledgers:
        shard = out / ledger / f"{number // 1000:05d}"
        if not shard.exists():
            continue
        names = os.listdir(shard)
        key = f"{number:08d}"
        if any(n.startswith(key + ".try-") for n in names) and key + ".file" not in names:
            return True
    return False


def test_a_page_is_committed_once(folder, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    job = dict(input=str(folder / "page3.bmp"), page=0, output=str(out / "page3.bmp"), ops=OPS,
               batch="b1", ledger=str(out / ".lumivo-b1"), number=0, place=str(out / "page3.bmp"))
    first = lumivo.dask.correct_page(job)
    stat = os.stat(job["output"])
    # A second attempt finds the page committed and takes its row.
    again = lumivo.dask.correct_page(job)
    assert again == first
    assert os.stat(job["output"]).st_ino == stat.st_ino
    assert os.stat(job["output"]).st_mtime_ns == stat.st_mtime_ns
    # An attempt that died between the commit and the rename: the next one
    # puts the committed file in place without correcting the page again.
    os.remove(job["output"])
    moved = dict(job, input=job["input"] + ".missing")  # unreadable: never read again
    assert lumivo.dask.correct_page(moved)["status"] == "written"
    assert os.stat(job["output"]).st_ino == stat.st_ino
    attempts = lumivo.dask.finish_batch(str(out), "b1")
    assert attempts == {0: 3}
    assert os.listdir(out) == ["page3.bmp"]


def test_bad_inputs_in_a_batch(folder, expected, tmp_path):
    (tmp_path / "broken.bmp").write_bytes(b"BM not really")
    out = tmp_path / "out"
    rows = lumivo.dask.correct_files([folder / "page1.bmp", tmp_path / "broken.bmp",
                                      tmp_path / "absent.bmp"], out, ops=OPS, workers=2)
    assert [(os.path.basename(r.input), r.status) for r in rows] == [
        ("page1.bmp", "written"), ("broken.bmp", "failed"), ("absent.bmp", "failed")]
    assert all(r.reason for r in rows[1:])
    assert os.listdir(out) == ["page1.bmp"]
    # A multi-page file with a failed page is not written at all.
    join = dict(input=str(folder / BOOK), page=None, output=str(out / BOOK), batch="b2",
                ledger=str(out / ".lumivo-b2"), number=0, place=str(out / BOOK), pages=[0, 1])
    ok = dict(page=0, status="written", reason=None)
    failed = dict(page=1, status="failed", reason="cannot read the page's rows")
    assert "page 2 failed: cannot read" in lumivo.dask.join_pages(join, ok, failed)
    assert os.listdir(out) == ["page1.bmp"]
    assert (out / "page1.bmp").read_bytes() == expected["page1.bmp"]
    # Names that two inputs share, an input as its own output and unknown
    # operations are refused before anything runs.
    with pytest.raises(ValueError, match="both"):
        lumivo.dask.correct_files([folder / "page1.bmp", out / "page1.bmp"], tmp_path / "o2")
    with pytest.raises(ValueError, match="is an input"):
        lumivo.dask.correct_files([out / "page1.bmp"], out)
    with pytest.raises(ValueError, match="unknown operation"):
        lumivo.dask.correct_files([folder / "page1.bmp"], tmp_path / "o3", ops=("sharpen",))
    assert not (tmp_path / "o2").exists() and not (tmp_path / "o3").exists()
