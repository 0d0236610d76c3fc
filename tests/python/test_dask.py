"""Batches on Dask: the command line's bytes for every page, every page
written once even when a worker dies mid-batch, a table that is always
returned, and bad inputs, workers and output folders kept out."""
import json
import logging
import os
import re
import signal
import shutil
import subprocess
import sys
import textwrap
import threading
import time

import dask
import pytest
from distributed import Client, LocalCluster

import lumivo
import lumivo._batch_tasks
import lumivo.dask
from lumivo import _batch_tasks
from lumivo._batch_ledger import Ledger, clean_stale

OPS = ("crop", "deskew", "autodensity", "descreen")
BOOK = "book.tif"
BOOK_PAGES = 3
README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


@pytest.fixture(scope="module")
def sources(tmp_path_factory, make_page):
    """Generated pages of both depths: those of the batch, and those that
    become the pages of a multi-page TIFF."""
    pages = tmp_path_factory.mktemp("sources")
    for k in range(8 + BOOK_PAGES):
        make_page(pages / f"page{k}.bmp", angle=(k - 4) * 1.5, width=700 + 20 * k, height=900,
                  bits=24 if k % 2 else 8, seed=k)
    return pages


def write_book(path, sources, pages=BOOK_PAGES):
    book = [lumivo.read(sources / f"page{8 + k % BOOK_PAGES}.bmp") for k in range(pages)]
    lumivo.write(path, book, dpi=300)


@pytest.fixture(scope="module")
def folder(sources, tmp_path_factory):
    """The batch: eight one-page files and a TIFF of three pages."""
    pages = tmp_path_factory.mktemp("batch")
    for k in range(8):
        shutil.copy(sources / f"page{k}.bmp", pages)
    write_book(pages / BOOK, sources)
    return pages


@pytest.fixture(scope="module")
def expected(folder, cli, tmp_path_factory):
    """What the command line's own batch makes of the folder."""
    out = tmp_path_factory.mktemp("cli")
    cli("correct", "--ops", ",".join(OPS), "-j", "2", "-o", out,
        *sorted(folder / name for name in os.listdir(folder)))
    return {name: (out / name).read_bytes() for name in os.listdir(out)}


@pytest.fixture(scope="module")
def remote(dask_processes):
    """A client of a real scheduler with two worker processes."""
    processes = dask_processes(workers=2)
    client = processes.client(2)
    yield processes, client
    client.close()


def check_batch(rows, out, expected, names):
    pages = [(n, p) for n in names for p in range(BOOK_PAGES if n == BOOK else 1)]
    assert [(os.path.basename(r.input), r.page) for r in rows] == pages
    assert all(r.status == "written" and r.reason is None for r in rows), rows
    assert sorted(os.listdir(out)) == sorted(names)  # no ledger, no half-written files
    for name in names:
        assert (out / name).read_bytes() == expected[name], name
        assert os.stat(out / name).st_nlink == 1, name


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


def readme_example():
    """The first Python block of the README's section on Dask."""
    text = open(README).read()
    section = text[text.index("### Batches on Dask"):]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_the_readme_example_run_as_a_script(sources, tmp_path):
    (tmp_path / "scans").mkdir()
    (tmp_path / "more").mkdir()
    for k in (1, 2):
        shutil.copy(sources / f"page{k}.bmp", tmp_path / "scans")
    write_book(tmp_path / "more" / BOOK, sources, 2)
    script = readme_example()
    assert 'if __name__ == "__main__":' in script
    (tmp_path / "example.py").write_text(script)
    done = subprocess.run([sys.executable, "example.py"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=180)
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(tmp_path / "fixed")) == [BOOK, "page1.bmp", "page2.bmp"]
    assert done.stdout.count("written") == 4

    # Without the guard every worker process would run the batch again: it
    # stops at once, saying why, instead of starting processes without end.
    head, body = script.split('if __name__ == "__main__":', 1)
    body = body.split("\n", 1)[1]
    (tmp_path / "unguarded.py").write_text(head + textwrap.dedent(body))
    shutil.rmtree(tmp_path / "fixed")
    done = subprocess.run([sys.executable, "unguarded.py"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode != 0
    assert "UnguardedScript" in done.stderr and "__main__" in done.stderr
    assert len(done.stderr) < 5000
    assert not (tmp_path / "fixed").exists()


def test_two_clients_in_one_process(remote, folder, expected, tmp_path):
    # The batch follows the client given, not the default one.
    processes, client = remote
    remote_workers = set(client.scheduler_info()["workers"])
    cluster = LocalCluster(n_workers=1, threads_per_worker=1, dashboard_address=":0",
                           silence_logs=logging.CRITICAL)
    local = Client(cluster)  # the default client from now on
    try:
        names = [n for n in sorted(os.listdir(folder)) if n != BOOK][:4]
        rows = lumivo.dask.correct_files([folder / n for n in names], tmp_path / "remote",
                                         ops=OPS, client=client)
        check_batch(rows, tmp_path / "remote", expected, names)
        assert {r.worker for r in rows} <= remote_workers
        rows = lumivo.dask.correct_files([folder / n for n in names], tmp_path / "local",
                                         ops=OPS, client=local)
        check_batch(rows, tmp_path / "local", expected, names)
        assert {r.worker for r in rows} == set(local.scheduler_info()["workers"])
    finally:
        local.close()
        cluster.close()


def test_a_worker_without_the_package(dask_processes, folder, expected, tmp_path):
    processes = dask_processes(workers=1)
    processes.add_worker("bare", package=False)
    client = processes.client(2)
    try:
        bare = [a for a, w in client.scheduler_info()["workers"].items() if w["name"] == "bare"]
        with pytest.warns(lumivo.LumivoWarning, match=f"left out.*{bare[0]}.*cannot import"):
            rows = lumivo.dask.correct_files(folder, tmp_path / "out", ops=OPS, client=client)
        check_batch(rows, tmp_path / "out", expected, sorted(os.listdir(folder)))
        assert bare[0] not in {r.worker for r in rows}
    finally:
        client.close()
    # With no worker that can, nothing runs and the error names them.
    only_bare = dask_processes(workers=1, package=False)
    client = only_bare.client(1)
    try:
        with pytest.raises(lumivo.LumivoError, match="no worker can run.*cannot import lumivo"):
            lumivo.dask.correct_files(folder, tmp_path / "none", ops=OPS, client=client)
        assert not (tmp_path / "none").exists()
    finally:
        client.close()


def test_an_output_folder_renamed_away(remote, sources, tmp_path):
    _, client = remote
    inputs = tmp_path / "in"
    inputs.mkdir()
    for k in range(8):
        shutil.copy(sources / f"page{k}.bmp", inputs / f"p{k}.bmp")
    out, moved = tmp_path / "out", tmp_path / "moved"

    def rename_after_two(row, done, total):
        if done == 2:
            os.rename(out, moved)

    rows = lumivo.dask.correct_files(inputs, out, ops=OPS, client=client,
                                     progress=rename_after_two)
    assert len(rows) == 8 and not out.exists()  # never made again
    assert all(r.status == "failed" for r in rows)
    gone = [r for r in rows if "is gone" in r.reason]
    assert len(gone) >= 4, lumivo.dask.format_table(rows)
    assert all("not there when the batch ended" in r.reason for r in rows if r not in gone)
    assert len([n for n in os.listdir(moved) if not n.startswith(".")]) >= 2


KILLED_CLIENT = """
import sys, time
from distributed import Client
import lumivo.dask
client = Client(sys.argv[3])
lumivo.dask.correct_files(sys.argv[1], sys.argv[2], ops={ops!r}, client=client,
                          progress=lambda row, done, total: time.sleep(0.5))
"""


def test_a_rerun_with_skip_existing_after_a_killed_client(remote, folder, expected, tmp_path):
    processes, client = remote
    out = tmp_path / "out"
    script = tmp_path / "batch.py"
    script.write_text(KILLED_CLIENT.format(ops=OPS))
    batch = subprocess.Popen([sys.executable, script, folder, out, processes.address],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 90
    while time.monotonic() < deadline and batch.poll() is None:
        if out.exists() and len([n for n in os.listdir(out) if n.endswith(".bmp")]) >= 2:
            break
        time.sleep(0.05)
    batch.kill()
    batch.wait()
    # The tasks the dead client left running end (their pages are written).
    while any(client.run(lambda dask_worker: dask_worker.state.executing_count).values()):
        time.sleep(0.05)
    ledgers = [n for n in os.listdir(out) if n.startswith(".lumivo-")]
    assert ledgers, "the batch ended before its client could be killed"
    before = {n: os.stat(out / n).st_ino for n in os.listdir(out) if not n.startswith(".")}
    assert all(os.stat(out / n).st_nlink == 2 for n in before)  # the dead ledger's links

    with pytest.warns(lumivo.LumivoWarning, match="removed the ledgers.*" + ledgers[0]):
        rows = lumivo.dask.correct_files(folder, out, ops=OPS, client=client,
                                         skip_existing=True)
    names = sorted(os.listdir(folder))
    skipped = {os.path.basename(r.input) for r in rows if r.status == "skipped"}
    assert skipped == set(before) and all(r.page is None for r in rows if r.status == "skipped")
    written = [r for r in rows if r.status == "written"]
    assert {os.path.basename(r.input) for r in written} == set(names) - skipped
    assert sorted(os.listdir(out)) == names
    for name in names:
        assert (out / name).read_bytes() == expected[name], name
        assert os.stat(out / name).st_nlink == 1, name
    assert {n: os.stat(out / n).st_ino for n in before} == before  # left as they were


def test_options_of_the_command_line_batch(folder, cli, sources, tmp_path):
    # Subfolders, another format and another resolution, as -r, --format and
    # --dpi have them.
    tree = tmp_path / "tree"
    (tree / "sub" / "deeper").mkdir(parents=True)
    (tree / ".hidden").mkdir()
    shutil.copy(sources / "page1.bmp", tree / "a.bmp")
    shutil.copy(sources / "page2.bmp", tree / "sub" / "b.bmp")
    shutil.copy(sources / "page3.bmp", tree / "sub" / "deeper" / "c.bmp")
    shutil.copy(sources / "page4.bmp", tree / ".hidden" / "d.bmp")
    (tree / "notes.txt").write_text("not a page")
    cli("correct", "--ops", ",".join(OPS), "-r", "--format", "png", "--dpi", "150",
        "-o", tmp_path / "cli", tree)
    rows = lumivo.dask.correct_files(tree, tmp_path / "dask", ops=OPS, recursive=True,
                                     format="png", dpi=150, workers=2)
    found = sorted(os.path.relpath(os.path.join(d, n), tmp_path / "dask")
                   for d, _, names in os.walk(tmp_path / "dask") for n in names)
    assert found == ["a.png", "sub/b.png", "sub/deeper/c.png"]
    assert [r.status for r in rows] == ["written"] * 3
    for name in found:
        assert (tmp_path / "dask" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes()
    for bad in (dict(format="gif"), dict(dpi=0), dict(dpi=True), dict(ops="crop,sharpen")):
        with pytest.raises(ValueError):
            lumivo.dask.correct_files(tree, tmp_path / "bad", client=object(), **bad)
    assert not (tmp_path / "bad").exists()


def run_killing_a_worker(inputs, out, allowed_failures):
    """Runs a batch on three worker processes and kills the worker of a page
    that has started and is not committed. (rows, number of that page)."""
    with dask.config.set({"distributed.scheduler.allowed-failures": allowed_failures}):
        cluster = LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                               dashboard_address=":0", silence_logs=logging.CRITICAL)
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
                started = [page_number(k) for k in keys if k.startswith("lumivo-page-")]
                started = [n for n in started if started_uncommitted(out, n)]
                if started:
                    os.kill(pids[worker], signal.SIGKILL)
                    killed = started[0]
                    break
            time.sleep(0.002)
        batch.join(120)
        assert killed is not None, "the batch ended before a worker could be killed"
        return result["rows"], killed
    finally:
        client.close()
        cluster.close()


def page_number(key):
    """The page of a task's key, lumivo-page-BATCH-NUMBER-SERIAL."""
    return int(key.split("-")[3])


_JOIN_PAGES = lumivo._batch_tasks.join_pages
_CORRECT_PAGE = lumivo._batch_tasks.correct_page


def join_then_die(*args):
    _JOIN_PAGES(*args)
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
    monkeypatch.setattr(lumivo._batch_tasks, task, dying)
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


def test_a_worker_killed_mid_batch(folder, expected, tmp_path):
    rows, killed = run_killing_a_worker(
        [folder / name for name in sorted(os.listdir(folder))], tmp_path / "out", 3)
    check_batch(rows, tmp_path / "out", expected, sorted(os.listdir(folder)))
    assert rows[killed].attempts >= 2


def test_a_page_whose_worker_always_dies(folder, expected, tmp_path):
    # With no second chance the pages of the dead worker fail, saying that a
    # worker dies of memory or a kill; the others are written, and nothing of
    # the failed ones is left behind.
    names = [n for n in sorted(os.listdir(folder)) if n != BOOK]
    rows, killed = run_killing_a_worker([folder / n for n in names], tmp_path / "out", 0)
    failed = {os.path.basename(r.input) for r in rows if r.status == "failed"}
    assert names[killed] in failed and len(failed) < len(names)
    assert all("KilledWorker" in r.reason and "memory" in r.reason
               for r in rows if r.status == "failed")
    assert sorted(os.listdir(tmp_path / "out")) == sorted(set(names) - failed)
    for name in set(names) - failed:
        assert (tmp_path / "out" / name).read_bytes() == expected[name]


def test_a_page_is_committed_once(folder, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    ledger = Ledger(str(out), lumivo.__version__)
    job = dict(input=str(folder / "page3.bmp"), page=0, output=str(out / "page3.bmp"), ops=OPS,
               format=None, dpi=None, batch=ledger.batch, ledger=ledger.path, number=0,
               place=str(out / "page3.bmp"))
    first = _batch_tasks.correct_page(job)
    assert first["status"] == "written"
    stat = os.stat(job["output"])
    # A second attempt finds the page committed and takes its row.
    again = _batch_tasks.correct_page(job)
    assert again == first
    assert os.stat(job["output"]).st_ino == stat.st_ino
    assert os.stat(job["output"]).st_mtime_ns == stat.st_mtime_ns
    # An attempt that died between the commit and the rename: the next one
    # puts the committed file in place without correcting the page again.
    os.remove(job["output"])
    moved = dict(job, input=job["input"] + ".missing")  # unreadable: never read again
    assert _batch_tasks.correct_page(moved)["status"] == "written"
    assert os.stat(job["output"]).st_ino == stat.st_ino
    assert ledger.finish([str(out)]) == {0: 3}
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


def peak_memory(pid):
    """The most resident memory the process has had, in bytes."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no VmHWM for process {pid}")


def test_a_long_tiff_in_the_memory_of_one_page(dask_processes, make_page, cli, tmp_path):
    # An A4 colour TIFF of many pages (LUMIVO_LONG_PAGES, 90 in
    # scripts/python-long; a few here) is read, corrected and joined one page
    # at a time on each worker: a worker's memory stays that of one page.
    count = int(os.environ.get("LUMIVO_LONG_PAGES", "12"))
    sheets = [make_page(tmp_path / f"sheet{k}.bmp", angle=k - 1, width=2480, height=3508,
                        bits=24, seed=k) for k in range(3)]
    first = [lumivo.read(sheet) for sheet in sheets]
    (tmp_path / "in").mkdir()
    lumivo.write(tmp_path / "in" / "long.tif", (first[k % 3] for k in range(count)))
    processes = dask_processes(workers=2)
    client = processes.client(2)
    try:
        pids = client.run(os.getpid)
        rows = lumivo.dask.correct_files(tmp_path / "in", tmp_path / "out", client=client)
        peaks = {address: peak_memory(pid) for address, pid in pids.items()}
    finally:
        client.close()
    assert [r.status for r in rows] == ["written"] * count, lumivo.dask.format_table(rows)
    assert {r.worker for r in rows} == set(pids)
    print("peak worker memory, MB:", sorted(round(p / 2**20) for p in peaks.values()))
    assert max(peaks.values()) < 300 * 2**20, {a: p / 2**20 for a, p in peaks.items()}
    # The pages of the file are those the command line writes, in order.
    cli("correct", "--ops", ",".join(lumivo.DEFAULT_OPS), tmp_path / "in" / "long.tif",
        tmp_path / "cli.tif")
    for ours, theirs in zip(lumivo.pages(tmp_path / "out" / "long.tif"),
                            lumivo.pages(tmp_path / "cli.tif")):
        assert (ours == theirs).all()


def test_what_killed_attempts_leave_is_removed(tmp_path):
    # A worker killed mid-write leaves its attempt's partial file and the
    # temporary file the page files write it through; the next batch removes
    # those of batches whose ledger is gone, and nothing else.
    live = Ledger(tmp_path, lumivo.__version__)
    dead, attempt = "0123456789ab", "f" * 32
    left = [f".page0.bmp.{dead}.{attempt}.part", f"..page0.bmp.{dead}.{attempt}.part.Ab12Cd",
            f".book.pdf.{dead}.{attempt}.part.again"]
    kept = [f"..page1.bmp.{live.batch}.{attempt}.part.Xy34Zw", ".notes.part", "page2.bmp"]
    for name in left + kept:
        (tmp_path / name).write_bytes(b"")
    clean_stale(tmp_path, [tmp_path])
    assert sorted(os.listdir(tmp_path)) == sorted(kept + [os.path.basename(live.path)])

