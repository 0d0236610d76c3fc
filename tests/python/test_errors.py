"""Bad inputs give a clear exception, write nothing and print nothing."""
import os
import struct
import threading

import numpy as np
import pytest

import lumivo

BAD_ARRAYS = [
    (np.zeros((8, 8), np.float32), "uint8"),
    (np.zeros((8, 8), np.int16), "uint8"),
    (np.zeros((8, 8, 4), np.uint8), "H x W x 3"),
    (np.zeros((8, 8, 1), np.uint8), "H x W x 3"),
    (np.zeros(8, np.uint8), "H x W"),
    (np.zeros((0, 8), np.uint8), "at least one pixel"),
    (np.zeros((8, 0, 3), np.uint8), "at least one pixel"),
    # 100000 x 100000 that take one byte: refused by their size before a copy.
    (np.lib.stride_tricks.as_strided(np.zeros(1, np.uint8), (100000, 100000), (0, 0)),
     "too large for the library"),
]


@pytest.mark.parametrize("array,reason", BAD_ARRAYS)
def test_bad_arrays(array, reason, tmp_path, capfd):
    calls = [lambda: lumivo.correct(array), lambda: lumivo.sharpen(array),
             lambda: lumivo.apply(array, "crop"), lambda: lumivo.skew(array),
             lambda: lumivo.write(tmp_path / "out.bmp", array)]
    for call in calls:
        with pytest.raises(lumivo.PageError, match=reason):
            call()
    assert os.listdir(tmp_path) == []
    assert capfd.readouterr() == ("", "")


def test_strided_arrays_are_read_where_they_lie():
    page = np.random.default_rng(3).integers(0, 256, (60, 80, 3), dtype=np.uint8)
    for view in (page[::-1, ::2], page[:, :, 1].T, page[10:50, 5:70]):
        assert np.array_equal(lumivo.apply(view, "autodensity", dpi=96),
                              lumivo.apply(np.ascontiguousarray(view), "autodensity", dpi=96))


def bmp(path, bits, colours, height=4, width=4, cut=0):
    """A small BMP file; colours is its colour table as (r, g, b)."""
    stride = (width * bits + 31) // 32 * 4
    pixels = bytes(stride * abs(height))
    offset = 14 + 40 + 4 * len(colours)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 11811, 11811,
                       len(colours), 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    data = head + info + table + pixels
    path.write_bytes(data[:len(data) - cut])
    return path


def test_bad_files(tmp_path, capfd):
    grey = [(k, k, k) for k in range(256)]
    missing = tmp_path / "missing.bmp"
    unreadable = [missing, tmp_path / "text.bmp", bmp(tmp_path / "short.bmp", 24, [], cut=10)]
    (tmp_path / "text.bmp").write_text("not a picture")
    for path in unreadable:
        with pytest.raises(lumivo.ReadError):
            lumivo.read(path)
    # Pages the library does not take as they are become grey or colour, as
    # the command line converts them.
    converted = {bmp(tmp_path / "mono.bmp", 1, [(0, 0, 0), (255, 255, 255)]): 2,
                 bmp(tmp_path / "tinted.bmp", 8, [(k, k, min(255, k + 1)) for k in range(256)]): 3,
                 bmp(tmp_path / "rgb16.bmp", 16, []): 3,
                 bmp(tmp_path / "topdown.bmp", 24, [], -4): 3}
    for path, ndim in converted.items():
        (page,) = lumivo.pages(path)
        assert page.ndim == ndim and page.shape[:2] == (4, 4)
    assert lumivo.read(bmp(tmp_path / "fine.bmp", 8, grey)).shape == (4, 4)
    assert capfd.readouterr() == ("", "")


def test_bad_arguments(tmp_path):
    page = np.full((30, 30), 128, np.uint8)
    with pytest.raises(ValueError, match="unknown operation 'sharpen'"):
        lumivo.correct(page, ops=("crop", "sharpen"))
    with pytest.raises(ValueError):
        lumivo.correct(page, ops=())
    with pytest.raises(ValueError):
        lumivo.apply(page, "blur")
    with pytest.raises(TypeError):
        lumivo.apply(page, "rotate")
    with pytest.raises(TypeError):
        lumivo.apply(page, "crop", angle=3)
    # The ranges are the command line's: rotate=400 and unsharp=2000 are refused there too.
    for bad in (float("nan"), float("inf"), 400, -360.5):
        with pytest.raises(ValueError, match="-360 to 360"):
            lumivo.apply(page, "rotate", angle=bad, dpi=96)
    for bad in (True, "3"):
        with pytest.raises(ValueError):
            lumivo.apply(page, "rotate", angle=bad, dpi=96)
    for bad in (1.5, 2**31, 2000, True):
        with pytest.raises(ValueError):
            lumivo.apply(page, "unsharp", amount=bad)
    for bad in (0, -3, 40000, 0.4, float("nan"), True, (300,), "300"):
        with pytest.raises(lumivo.PageError):
            lumivo.correct(page, dpi=bad)


def test_operations_with_nothing_to_do(capfd):
    # Nothing to cut or turn by: the page comes back unchanged, with a
    # warning that says why, as the command line writes it with a note.
    blank = np.full((40, 40, 3), 255, np.uint8)
    for op, why in (("crop", "nothing to crop"), ("trim", "trim left the page as it was"),
                    ("deskew", "deskew left the page as it was")):
        with pytest.warns(lumivo.LumivoWarning, match=why):
            assert np.array_equal(lumivo.apply(blank, op, dpi=96), blank)
    fixed, report = lumivo.correct(blank, ops=("crop", "deskew"), report=True, dpi=96)
    assert fixed.shape == blank.shape
    assert [step["applied"] for step in report["steps"]] == [False, False]
    assert report["notes"][0].startswith("crop left the page as it was")
    assert report["steps"][1]["decline"]
    assert capfd.readouterr() == ("", "")


def test_report_of_the_job(pages):
    # What each operation did, as the command line's -v says it; the report
    # changes nothing of the page.
    page = lumivo.read(pages["colour"])
    dpi = page.dpi
    fixed, report = lumivo.correct(page, dpi=dpi, report=True)
    assert np.array_equal(fixed, lumivo.correct(page, dpi=dpi))
    assert [step["operation"] for step in report["steps"]] == list(lumivo.DEFAULT_OPS)
    steps = {step["operation"]: step for step in report["steps"]}
    crop, deskew = steps["crop"], steps["deskew"]
    assert crop["applied"] and crop["size"][0] < crop["size_before"][0]
    assert deskew["method"] in ("border", "content") and abs(deskew["turned"] - 2.5) < 0.5
    assert "; crop: kept " in report["text"]
    # A method and a bar that let nothing turn the page.
    _, left = lumivo.apply(page, "deskew", dpi=dpi, deskew_method="content", min_confidence=1,
                           report=True)
    assert left["steps"][0]["turned"] == 0 and left["steps"][0]["decline"]
    for bad in (dict(deskew_method="hough"), dict(min_confidence=2), dict(margin=-1)):
        with pytest.raises(ValueError):
            lumivo.correct(page, **bad)


def test_storage_failure_gives_no_page(pages, tmp_path, monkeypatch):
    # Memory held short and every temporary file name of this process taken:
    # the library gives up on the page, and the package says why instead of
    # handing back what the storage may have damaged.
    page = lumivo.read(pages["grey"])
    dpi = page.dpi
    for k in range(0x10000):
        (tmp_path / f"~plb{os.getpid():x}{k:04x}.tmp").touch()
    monkeypatch.chdir(tmp_path)
    previous = lumivo.set_memory_limit(400 * 1024)
    try:
        with pytest.raises(lumivo.LumivoError, match="no image: a temporary file"):
            lumivo.correct(page, ops=("deskew",), dpi=dpi)
    finally:
        lumivo.set_memory_limit(previous)
    assert lumivo.correct(page, ops=("deskew",), dpi=dpi).shape[0] > 0


def test_write_failure_leaves_nothing(tmp_path):
    page = np.full((10, 12), 7, np.uint8)
    with pytest.raises(lumivo.WriteError):
        lumivo.write(tmp_path / "no-such-folder" / "out.bmp", page)
    os.chmod(tmp_path, 0o500)
    try:
        if os.access(tmp_path, os.W_OK):
            pytest.skip("running as a user who may write anywhere")
        with pytest.raises(lumivo.WriteError):
            lumivo.write(tmp_path / "out.bmp", page)
    finally:
        os.chmod(tmp_path, 0o700)
    assert os.listdir(tmp_path) == []


def test_threads_share_one_library(pages):
    """Calls from several threads give the results of calls one after the
    other, and the interpreter runs other threads while the library works."""
    page = lumivo.read(pages["colour"])
    dpi = page.dpi
    big = np.ascontiguousarray(np.tile(page, (4, 4, 1)))
    expected = lumivo.correct(big, dpi=dpi)

    results = {}
    threads = [threading.Thread(target=lambda k=k: results.update({k: lumivo.correct(big, dpi=dpi)}))
               for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 4 and all(np.array_equal(r, expected) for r in results.values())

    # While one long call runs, this thread keeps going; were the
    # interpreter's lock held, it would stand still until the call returned.
    ticks = 0
    worker = threading.Thread(target=lambda: lumivo.correct(big, dpi=dpi))
    worker.start()
    while worker.is_alive():
        ticks += 1
        threading.Event().wait(0.001)
    worker.join()
    assert ticks > 20
