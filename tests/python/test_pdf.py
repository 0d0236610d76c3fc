"""PDF files through the package: read and written like any other file, and
batches of them on Dask give the command line's bytes."""
import os
import shutil
import struct
import subprocess

import numpy as np
import pytest

import lumivo
import lumivo.dask

OPS = ("crop", "deskew")


def colour_profile():
    """The smallest ICC profile of RGB pages."""
    profile = bytearray(struct.pack(">I", 132) + b"none" + bytes([2, 0x10, 0, 0]) +
                        b"mntrRGB XYZ ")
    profile += bytes(36 - len(profile)) + b"acsp" + bytes(128 - 40) + b"\0\0\0\0"
    struct.pack_into(">I", profile, 0, len(profile))
    return bytes(profile)


def with_profile(jpeg, profile):
    icc = b"ICC_PROFILE\0\x01\x01" + profile
    return jpeg[:2] + b"\xff\xe2" + struct.pack(">H", len(icc) + 2) + icc + jpeg[2:]

pytestmark = pytest.mark.skipif(shutil.which("img2pdf") is None,
                                reason="img2pdf is not installed (scripts/setup installs it)")


@pytest.fixture(scope="module")
def scans(tmp_path_factory, make_page):
    """Pages as img2pdf wraps them (PNG at 200 dpi, JPEG at 150, and a
    document of three JPEG pages at 300 of three qualities, the colour one
    with a colour profile), a document of three pages written by the
    package, a TIFF of three JPEG pages, and a document of JPEG pages of
    which the operations change only the second."""
    folder = tmp_path_factory.mktemp("pdfs")
    work = tmp_path_factory.mktemp("pdf-sources")
    pages = []
    for k in range(3):
        make_page(work / f"p{k}.bmp", angle=k - 1, width=500 + 40 * k, height=700, seed=k,
                  bits=24 if k % 2 else 8)
        pages.append(lumivo.read(work / f"p{k}.bmp"))
    lumivo.write(work / "p0.png", pages[0], dpi=200)
    subprocess.run(["img2pdf", "-o", folder / "scan.pdf", work / "p0.png"], check=True)
    lumivo.write(work / "p1.jpg", pages[1], dpi=150)
    subprocess.run(["img2pdf", "-o", folder / "photo.pdf", work / "p1.jpg"], check=True)
    lumivo.write(folder / "book.pdf", pages, dpi=300)
    jpegs = []
    for k, page in enumerate(pages):
        jpegs.append(work / f"q{k}.jpg")
        lumivo.write(work / f"q{k}.bmp", page, dpi=300)
        subprocess.run(["convert", work / f"q{k}.bmp", "-quality", str(60 + 15 * k), jpegs[-1]],
                       check=True)
    jpegs[1].write_bytes(with_profile(jpegs[1].read_bytes(), colour_profile()))
    subprocess.run(["img2pdf", "-o", folder / "photos.pdf", *jpegs], check=True)
    # Pages the operations leave as they are (nothing to crop, no skew), and
    # a page they change.
    plain = []
    for k in range(2):
        plain.append(work / f"plain{k}.jpg")
        subprocess.run(["convert", "-size", f"{300 + 40 * k}x200", "gradient:gray20-gray90",
                        "-density", "200", "-units", "PixelsPerInch", "-quality", str(70 + 15 * k),
                        plain[-1]], check=True)
    subprocess.run(["img2pdf", "-o", folder / "plain.pdf", plain[0], jpegs[0], plain[1]],
                   check=True)
    subprocess.run(["convert", *(work / f"q{k}.bmp" for k in range(3)), "-compress", "jpeg",
                    "-quality", "70", folder / "photos.tif"], check=True)
    return folder, pages, plain


def test_read_and_write(scans, tmp_path):
    folder, pages, _ = scans
    page = lumivo.read(folder / "scan.pdf")
    assert page.dpi == (200, 200) and np.array_equal(page, pages[0])
    book = list(lumivo.pages(folder / "book.pdf"))
    assert [p.dpi for p in book] == [(300, 300)] * 3
    assert all(np.array_equal(p, q) for p, q in zip(book, pages))
    lumivo.write(tmp_path / "again.pdf", book)
    assert (tmp_path / "again.pdf").read_bytes() == (folder / "book.pdf").read_bytes()


def test_dask_batch_of_pdfs(scans, cli, tmp_path):
    folder, _, plain = scans
    inputs = sorted(folder / name for name in os.listdir(folder))
    cli("correct", "--ops", ",".join(OPS), "-j", "2", "-o", tmp_path / "cli", *inputs)
    rows = lumivo.dask.correct_files(folder, tmp_path / "dask", ops=OPS, workers=2)
    assert [(os.path.basename(r.input), r.page) for r in rows] == \
        [("book.pdf", 0), ("book.pdf", 1), ("book.pdf", 2), ("photo.pdf", 0),
         ("photos.pdf", 0), ("photos.pdf", 1), ("photos.pdf", 2),
         ("photos.tif", 0), ("photos.tif", 1), ("photos.tif", 2),
         ("plain.pdf", 0), ("plain.pdf", 1), ("plain.pdf", 2), ("scan.pdf", 0)]
    assert all(r.status == "written" for r in rows), rows
    # The JPEG pages of a multi-page file stay JPEG, at their own quality,
    # and a page's colour profile stays with it.
    photos = (tmp_path / "dask" / "photos.pdf").read_bytes()
    assert photos.count(b"/DCTDecode") == 3 and colour_profile() in photos
    # A page left as it was keeps its JPEG stream, byte for byte.
    kept = (tmp_path / "dask" / "plain.pdf").read_bytes()
    assert all(jpeg.read_bytes() in kept for jpeg in plain)
    for name in os.listdir(folder):
        assert (tmp_path / "dask" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes()
