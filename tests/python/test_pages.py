"""The package's functions give the command line's results, byte for byte."""
import struct

import numpy as np
import pytest

import lumivo

OP_LISTS = [("crop", "deskew", "autodensity", "descreen"), ("deskew",), ("crop", "deskew"),
            ("autodensity", "descreen"), lumivo.DEFAULT_OPS]


def read_one(path):
    pages = list(lumivo.pages(path))
    assert len(pages) == 1
    return pages[0], pages[0].dpi


@pytest.mark.parametrize("ops", OP_LISTS, ids=",".join)
@pytest.mark.parametrize("name", ["colour", "grey", "upright"])
def test_correct_matches_cli(cli, pages, tmp_path, name, ops):
    if "trim" in ops:  # a host's list only: never saved
        cli("correct", "--ops", ",".join(ops), pages[name], tmp_path / "cli.bmp")
    else:
        cli("select", ",".join(ops))
        cli("correct", pages[name], tmp_path / "cli.bmp")
    page, dpi = read_one(pages[name])
    result = lumivo.correct(page, ops=ops, dpi=dpi)
    lumivo.write(tmp_path / "package.bmp", result, dpi=dpi)
    assert (tmp_path / "package.bmp").read_bytes() == (tmp_path / "cli.bmp").read_bytes()
    assert np.array_equal(lumivo.read(tmp_path / "cli.bmp"), result)


@pytest.mark.parametrize("name", ["colour", "grey"])
def test_sharpen_apply_and_skew_match_cli(cli, pages, tmp_path, name):
    page, dpi = read_one(pages[name])
    cases = [("sharpen", None, lambda: lumivo.sharpen(page, dpi=dpi)),
             ("apply", "autodensity", lambda: lumivo.apply(page, "autodensity", dpi=dpi)),
             ("apply", "crop", lambda: lumivo.apply(page, "crop", dpi=dpi)),
             ("apply", "deskew", lambda: lumivo.apply(page, "deskew", dpi=dpi)),
             ("apply", "descreen", lambda: lumivo.apply(page, "descreen", dpi=dpi)),
             ("apply", "rotate=-7.25", lambda: lumivo.apply(page, "rotate", angle=-7.25, dpi=dpi)),
             ("apply", "unsharp=150", lambda: lumivo.apply(page, "unsharp", amount=150, dpi=dpi)),
             ("apply", "trim", lambda: lumivo.apply(page, "trim", dpi=dpi)),
             ("apply", "trim --margin 5", lambda: lumivo.apply(page, "trim", margin=5, dpi=dpi))]
    for index, (command, op, run) in enumerate(cases):
        expected = tmp_path / f"cli-{index}.bmp"  # the CLI replaces no file unasked
        cli(command, *(op.split() if op else []), pages[name], expected)
        lumivo.write(tmp_path / "package.bmp", run(), dpi=dpi)
        assert (tmp_path / "package.bmp").read_bytes() == expected.read_bytes(), (command, op)
    # skew says what the command line's skew --method says, by default what
    # Deskew would turn by.
    for method in ("auto", "border", "content"):
        printed = dict(line.split(": ") for line in
                       cli("skew", "--method", method, pages[name]).stdout.splitlines())
        found = lumivo.skew(page) if method == "auto" else lumivo.skew(page, method=method)
        assert (f"{found.angle:.6f}", f"{found.confidence:.3f}", found.method) == \
            (printed["angle"], printed["confidence"], printed["method"]), method
    assert lumivo.skew(page).method in ("border", "content")


def test_arrays_in_any_layout_and_inputs_left_alone(pages):
    page, dpi = read_one(pages["colour"])
    before = page.copy()
    expected = lumivo.correct(page, dpi=dpi)
    assert np.array_equal(page, before)
    # A Fortran-ordered copy and a view into a larger array are the same page.
    framed = np.zeros((page.shape[0] + 2, page.shape[1] + 2, 3), np.uint8)
    framed[1:-1, 1:-1] = page
    for same in (np.asfortranarray(page), framed[1:-1, 1:-1]):
        assert np.array_equal(lumivo.correct(same, dpi=dpi), expected)
    assert expected.dtype == np.uint8 and expected.flags.c_contiguous
    # RGB order: a page that is red only stays red only.
    red = np.zeros((40, 50, 3), np.uint8)
    red[..., 0] = 200
    out = lumivo.apply(red, "unsharp", amount=100, dpi=96)
    assert out[..., 1:].max() == 0 and out[..., 0].min() > 0


def test_a_page_after_another_of_its_size_owes_it_nothing():
    # The block a page crossed in is filled again by the next page of its
    # size: every byte of it, the padding of rows whose width is no whole
    # number of words included, is the new page's.
    rng = np.random.default_rng(4)
    for shape in ((61, 37), (61, 37, 3), (40, 50, 3)):
        first, second = (rng.integers(0, 256, shape, dtype=np.uint8) for _ in range(2))
        alone = lumivo.apply(second, "unsharp", amount=150, dpi=300)
        lumivo.apply(first, "unsharp", amount=150, dpi=300)
        assert np.array_equal(lumivo.apply(second, "unsharp", amount=150, dpi=300), alone)


def test_resolution_reaches_the_library(pages):
    # Descreen depends on the resolution: a page's own, or the one given.
    page, _ = read_one(pages["grey"])
    at_96 = lumivo.apply(page, "descreen", dpi=96)
    assert not np.array_equal(lumivo.apply(page, "descreen"), at_96)  # its own 300
    assert not np.array_equal(lumivo.apply(page, "descreen", dpi=600), at_96)
    plain = np.asarray(page)
    assert type(plain) is np.ndarray
    with pytest.raises(lumivo.PageError, match="resolution is not known"):
        lumivo.apply(plain, "descreen")
    # A resolution that is not whole is rounded as the command line's --dpi.
    assert np.array_equal(lumivo.apply(plain, "descreen", dpi=95.5), at_96)
    assert lumivo.apply(plain, "descreen", dpi=299.9994).dpi == (300, 300)


def test_pages_keep_their_resolution(pages, tmp_path):
    # read -> operations -> write: the page's resolution goes all the way, and
    # each page of a file keeps its own.
    page = lumivo.read(pages["colour"])
    assert isinstance(page, lumivo.Page) and page.dpi == (300, 300)
    fixed = lumivo.correct(page)
    assert isinstance(fixed, lumivo.Page) and fixed.dpi == (300, 300)
    assert fixed[10:20].dpi == (300, 300) and isinstance(fixed.max(), np.integer)
    import pickle
    assert pickle.loads(pickle.dumps(fixed)).dpi == (300, 300)
    dpis = [(300, 300), (75, 75), (72, 144)]
    lumivo.write(tmp_path / "three.tif", (lumivo.Page(page, dpi) for dpi in dpis))
    assert [p.dpi for p in lumivo.pages(tmp_path / "three.tif")] == dpis
    assert lumivo.read(tmp_path / "three.tif", page=1).dpi == (75, 75)
    with pytest.raises(lumivo.ReadError, match="no page 4"):
        lumivo.read(tmp_path / "three.tif", page=3)


def test_bgr_and_bilevel_pages(pages):
    # OpenCV's BGR pages give the RGB results in BGR; a bool array (Pillow's
    # mode "1") is a bilevel page, white where True.
    page = lumivo.read(pages["colour"])
    bgr = lumivo.read(pages["colour"], order="BGR")
    assert np.array_equal(bgr, page[..., ::-1])
    rgb = lumivo.correct(page)
    out = lumivo.correct(bgr, order="BGR")
    assert np.array_equal(out, rgb[..., ::-1]) and out.flags.c_contiguous
    # A reversed view of BGR rows is an RGB page like any other.
    assert np.array_equal(lumivo.correct(lumivo.Page(np.asarray(bgr)[..., ::-1], page.dpi)), rgb)
    grey = lumivo.read(pages["grey"])
    bilevel = np.asarray(grey) > 128
    as_grey = lumivo.Page(np.where(bilevel, 255, 0).astype(np.uint8), grey.dpi)
    assert np.array_equal(lumivo.correct(lumivo.Page(bilevel, grey.dpi)),
                          lumivo.correct(as_grey))
    with pytest.raises(ValueError, match="RGB"):
        lumivo.correct(page, order="rgb")


def test_threads_give_the_bytes_of_one_thread(pages):
    assert lumivo.set_threads(1) == 1
    for name in ("colour", "grey"):
        page, dpi = read_one(pages[name])
        one = [lumivo.correct(page, dpi=dpi), lumivo.sharpen(page, dpi=dpi)]
        try:
            for threads in (2, 7):
                assert lumivo.set_threads(threads) in (1, 2)
                many = [lumivo.correct(page, dpi=dpi), lumivo.sharpen(page, dpi=dpi)]
                assert all(np.array_equal(a, b) for a, b in zip(one, many)), (name, threads)
        finally:
            lumivo.set_threads(1)
    for bad in (0, 65, 2.5, True, "4"):
        with pytest.raises(ValueError):
            lumivo.set_threads(bad)


def _strips_tiff(path, rows, orientation, rows_per_strip=7):
    """An uncompressed 8-bit grey TIFF of rows (as the file stores them, top
    row first) with an orientation tag, in strips of rows_per_strip."""
    height, width = rows.shape
    strips = (height + rows_per_strip - 1) // rows_per_strip
    offsets_at = 8 + 2 + 12 * 11 + 4
    counts_at = offsets_at + 4 * strips
    data_at = counts_at + 4 * strips
    tags = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, 1),
            (262, 3, 1, 1), (273, 4, strips, offsets_at), (274, 3, 1, orientation),
            (277, 3, 1, 1), (278, 4, 1, rows_per_strip), (279, 4, strips, counts_at),
            (284, 3, 1, 1)]
    ifd = struct.pack("<H", len(tags)) + b"".join(
        struct.pack("<HHIHH" if kind == 3 else "<HHII", tag, kind, count, value,
                    *((0,) if kind == 3 else ())) for tag, kind, count, value in tags)
    ifd += struct.pack("<I", 0)
    offsets = b"".join(struct.pack("<I", data_at + s * rows_per_strip * width)
                       for s in range(strips))
    counts = b"".join(struct.pack("<I", min(rows_per_strip, height - s * rows_per_strip) * width)
                      for s in range(strips))
    path.write_bytes(b"II*\0" + struct.pack("<I", 8) + ifd + offsets + counts + rows.tobytes())


@pytest.mark.parametrize("orientation,stored", [(1, lambda p: p), (2, lambda p: p[:, ::-1]),
                                                (3, lambda p: p[::-1, ::-1]),
                                                (4, lambda p: p[::-1])])
def test_tiff_orientations_read_in_bands(tmp_path, orientation, stored):
    # Tall enough for several bands of libtiff's conversion, which a file
    # stored from the bottom reads from its last.
    page = np.random.default_rng(5).integers(0, 256, (3000, 1000), dtype=np.uint8)
    _strips_tiff(tmp_path / "page.tif", np.ascontiguousarray(stored(page)), orientation)
    assert np.array_equal(lumivo.read(tmp_path / "page.tif"), page)
