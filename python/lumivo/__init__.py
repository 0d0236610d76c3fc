"""Lumivo for Python: auto-correction of scanned pages held as NumPy arrays.

A page is an ``H x W`` uint8 array (grey) or an ``H x W x 3`` uint8 array in
RGB order (``order="BGR"`` for OpenCV's), best a lumivo.Page, which keeps
its resolution with it; a bool array (Pillow's mode "1") is a bilevel page.
Every function returns a new Page and leaves its argument as it was. The
results are those of the ``lumivo`` command line for the same page and
operations.

    import lumivo
    page = lumivo.read("scan.tif")          # a Page: page.dpi == (300, 300)
    fixed = lumivo.correct(page)            # autodensity, crop, deskew, trim, descreen
    lumivo.write("fixed.png", fixed)        # at the page's own resolution
    lumivo.write("book.tif", (lumivo.correct(p) for p in lumivo.pages("scans.tif")))

Failures raise the exceptions of :mod:`lumivo.errors` with the library's own
reason; the library never shows a message and writes nothing to standard
error.

Threads: the interpreter's lock is released while the library works, but the
library keeps the state of a call in process-wide variables, so a lock inside
the package lets one call run at a time per process. For parallel work use
processes (see :mod:`lumivo.dask`); within a call, set_threads lets the
passes over a page's rows run on several threads.
"""
import collections
import math
import sys
import warnings
from numbers import Integral, Real

try:
    import numpy as np
except ImportError as e:
    raise ImportError(f"lumivo needs NumPy, which {sys.executable} cannot import ({e}): install "
                      "it (Debian: python3-numpy), or use the interpreter that has it "
                      "(/usr/bin/python3 on Debian)") from e
try:
    from . import _lumivo
except ImportError as e:
    raise ImportError(f"lumivo's compiled part does not load into {sys.executable} (Python "
                      f"{sys.version_info[0]}.{sys.version_info[1]}): {e}; build or install the "
                      "package for this interpreter") from e
from .errors import (LumivoError, LumivoWarning, NotAppliedError, PageError, ReadError,
                     WriteError)
from .page import Page, check_order, handed_out, taken

#: The package's version, the library's and the command line's.
__version__ = _lumivo.__version__

__all__ = ["correct", "sharpen", "apply", "skew", "read", "pages", "write", "set_memory_limit",
           "set_threads", "Page", "Skew", "DEFAULT_OPS",
           "DEFAULT_DPI", "LumivoError", "LumivoWarning", "PageError", "NotAppliedError",
           "ReadError", "WriteError"]

#: The operations ``correct`` runs when none are named, in this order: the
#: whole job on a scan (levels stretched before a turn adds its white
#: corners, cut to the page, turned upright, surround and the turn's corners
#: cut away, screen smoothed).
DEFAULT_OPS = ("autodensity", "crop", "deskew", "trim", "descreen")
#: The resolution the library itself assumes for a page that states none
#: (dpi=lumivo.DEFAULT_DPI says so; a plain array without dpi= is refused, as
#: Descreen and Deskew depend on it).
DEFAULT_DPI = 96

#: {name: (low, high, whole)}: the ranges the command line declares for its
#: numbers (rotate, unsharp, margin, min-confidence, dpi, quality, threads, jobs).
_RANGES = _lumivo.argument_ranges()


def _in_range(name, value):
    low, high, whole = _RANGES[name]
    return low <= value <= high and (not whole or float(value).is_integer())


def _range_text(name):
    low, high, _ = _RANGES[name]
    return f"{low:g} to {high:g}"


def _operation_names(ops):
    if isinstance(ops, str):
        ops = ops.split(",")
    names = [str(op).strip() for op in ops]
    if not names:
        raise ValueError("no operations given")
    return names


_DESKEW_METHODS = ("auto", "border", "content")


def _deskew_settings(deskew_method, min_confidence):
    if deskew_method not in _DESKEW_METHODS:
        raise ValueError(f"deskew_method is one of {', '.join(_DESKEW_METHODS)}, "
                         f"not {deskew_method!r}")
    if min_confidence is None:
        return deskew_method, -1.0
    if isinstance(min_confidence, bool) or not isinstance(min_confidence, Real) or \
            not _in_range("min-confidence", min_confidence):
        raise ValueError(f"min_confidence is a number from {_range_text('min-confidence')}, "
                         f"not {min_confidence!r}")
    return deskew_method, float(min_confidence)


def _margin(margin):
    if margin is not None and (isinstance(margin, bool) or not isinstance(margin, Integral) or
                               not _in_range("margin", margin)):
        raise ValueError(f"margin is a whole number of pixels, {_range_text('margin')}, "
                         f"not {margin!r}")
    return -1 if margin is None else int(margin)


def correct(page, ops=DEFAULT_OPS, dpi=None, report=False, deskew_method="auto",
            min_confidence=None, margin=None, order="RGB"):
    """The page corrected by the operations ``ops``, run in order (any of
    "autodensity", "crop", "deskew", "trim", "descreen"; a list or a
    comma-separated string; by default the whole job, DEFAULT_OPS). Deskew
    after Crop turns by the angle the crop measured. An operation that has
    nothing to do (Deskew without evidence, Crop or Trim with nothing to cut)
    leaves the page to the next one as it was. ``dpi``: the page's
    resolution (one number or x, y, rounded to whole dots per inch as the
    command line's --dpi), by default a Page's own; Descreen and Deskew
    depend on it. ``order``: "RGB", or "BGR" for OpenCV's colour pages, in
    and out. Returns a Page.

    ``deskew_method``: which measurement may turn the page, "border",
    "content" or "auto" (each checks the other); ``min_confidence``: the
    content confidence (0 to 1) from which Deskew turns by the content;
    ``margin``: Trim keeps only that many pixels of paper around the ink.

    With ``report=True`` returns ``(page, report)``: a dict with "steps" (one
    dict per operation: "operation", "applied", "size_before", "size", and
    for Deskew "border_angle", "border_evidence", "content_angle",
    "content_confidence", "method", "angle", "confidence", "turned";
    "decline" says why an operation left the page), "text" (the command
    line's -v line) and "notes" (the operations that left the page)."""
    array, x, y = taken(page, dpi, order)
    method, confidence = _deskew_settings(deskew_method, min_confidence)
    result, steps = _lumivo.correct(array, _operation_names(ops), x, y, method, confidence,
                                    _margin(margin))
    result = handed_out(result, x, y, order)
    return (result, steps) if report else result


def sharpen(page, dpi=None, order="RGB"):
    """Unsharp mask (amount 200), auto density and descreen, as the library's
    sharpening entry point runs them. ``dpi`` and ``order`` as for correct."""
    array, x, y = taken(page, dpi, order)
    return handed_out(_lumivo.sharpen(array, x, y), x, y, order)


_ARGUMENTS = {"rotate": "angle", "unsharp": "amount"}
_OPTIONS = {"trim": "margin"}
def apply(page, op, dpi=None, report=False, deskew_method="auto", min_confidence=None,
          order="RGB", **args):
    """One operation on the page: "autodensity", "crop", "deskew", "descreen",
    "rotate" (``angle=`` degrees), "unsharp" (``amount=``, a whole number) or
    "trim" (cut to the paper; ``margin=`` N keeps only N pixels of paper
    around the ink). An operation that has nothing to do (Deskew without
    evidence, Crop or Trim with nothing to cut) hands the page back unchanged
    with a LumivoWarning that says why, as the command line writes it with a
    note. ``dpi``, ``order``, ``deskew_method``, ``min_confidence`` and
    ``report``: as for correct."""
    needs_argument = _lumivo.operation_takes_argument(op)
    allowed = {_ARGUMENTS[op]} if needs_argument else set()
    allowed |= {_OPTIONS[op]} if op in _OPTIONS else set()
    if not set(args) <= allowed or (needs_argument and _ARGUMENTS[op] not in args):
        wanted = " and ".join(f"{name}=" for name in sorted(allowed)) or "no arguments"
        raise TypeError(f"apply({op!r}) takes {wanted}, not {sorted(args)}")
    argument = 0.0
    if op == "rotate":
        angle = args["angle"]
        if isinstance(angle, bool) or not isinstance(angle, Real) or \
                not math.isfinite(angle) or not _in_range("rotate", angle):
            raise ValueError(f"angle is a number of degrees from {_range_text('rotate')}, "
                             f"not {angle!r}")
        argument = float(angle)
    elif op == "unsharp":
        amount = args["amount"]
        if isinstance(amount, bool) or not isinstance(amount, Integral) or \
                not _in_range("unsharp", amount):
            raise ValueError(f"amount is a whole number from {_range_text('unsharp')}, "
                             f"not {amount!r}")
        argument = float(int(amount))
    margin = _margin(args.get("margin"))
    array, x, y = taken(page, dpi, order)
    method, confidence = _deskew_settings(deskew_method, min_confidence)
    result, note, steps = _lumivo.apply(array, op, argument, margin, x, y, method, confidence)
    if note:
        warnings.warn(note, LumivoWarning, stacklevel=2)
    result = handed_out(result, x, y, order)
    return (result, steps) if report else result


def set_memory_limit(limit):
    """Holds all the library's memory in this process (the pages the package
    hands it included) to limit bytes, as the command line's --memory-limit
    does; beyond it the library keeps images in temporary files
    (~plbXXXX.tmp) in the current directory. None lifts the limit. Returns
    the previous limit (None when there was none)."""
    if limit is not None and (not isinstance(limit, Integral) or limit <= 0):
        raise ValueError(f"a memory limit is a positive number of bytes, not {limit!r}")
    previous = _lumivo.memory_budget()
    _lumivo.set_memory_budget(0 if limit is None else int(limit))
    return previous or None


def set_threads(count):
    """Sets how many threads the library's passes over a page's rows use in
    this process (1 to 64); with 1, the default, a call runs on the calling
    thread alone. Every count gives the bytes of one thread. Returns the
    previous count."""
    if isinstance(count, bool) or not isinstance(count, Integral) or \
            not _in_range("threads", count):
        raise ValueError(f"a thread count is a whole number from {_range_text('threads')}, "
                         f"not {count!r}")
    previous = _lumivo.threads()
    _lumivo.set_threads(int(count))
    return previous


#: What skew returns: the angle in degrees, the measurement it comes from
#: ("border", "content", or "none" when Deskew would leave the page) and its
#: confidence (0 to 1; for a border 1 when it is real evidence). float() of
#: it is the angle.
class Skew(collections.namedtuple("Skew", "angle method confidence")):
    __slots__ = ()

    def __float__(self):
        return float(self.angle)


def skew(page, dpi=None, method="auto", min_confidence=None, order="RGB"):
    """The page's skew as the command line's ``skew --method`` measures it: by
    default ("auto") what Deskew would turn the page by, with the
    measurement it would take and its confidence; "border" the border walk
    alone, "content" the text lines and rules alone. Positive: the content's
    horizontal lines fall toward the right. ``dpi``, ``order`` and
    ``min_confidence`` as for correct."""
    array, x, y = taken(page, dpi, order)
    _, confidence = _deskew_settings("auto", min_confidence)
    return Skew(*_lumivo.skew(array, x, y, str(method), confidence))


def _file_pages(reader, order):
    while True:
        page = reader.next()
        if page is None:
            return
        yield handed_out(page[0], page[1], page[2], order)


def pages(path, order="RGB"):
    """The pages of a file one at a time (a multi-page TIFF yields each of
    its pages in turn, holding one in memory), as Pages that carry the
    resolution the library gives them. The formats are those of the command
    line: BMP, TIFF and PDF with their pages, PNG, JPEG and PNM; bilevel, palette and deeper pages
    become grey or colour as the command line converts them. Raises
    ReadError for a file that cannot be read (at once, or at the page where
    it fails) and PageError for a page of a type the library refuses."""
    check_order(order)
    return _file_pages(_lumivo.PageFileReader(str(path)), order)


def read(path, page=0, order="RGB"):
    """One page of a file (the first by default; ``page`` counts from 0) as a
    Page, its resolution in ``.dpi``; as pages() reads them."""
    check_order(order)
    if isinstance(page, bool) or not isinstance(page, Integral) or page < 0:
        raise ValueError(f"page is a page's number from 0, not {page!r}")
    reader = _lumivo.PageFileReader(str(path))
    reader.skip_to(int(page))
    found = reader.next()
    if found is None:
        raise ReadError(f"{path} has no page {page + 1}")
    return handed_out(found[0], found[1], found[2], order)


def write(path, pages, dpi=None, format=None, order="RGB"):
    """Writes a page, or the pages of an iterable one at a time (TIFF and PDF
    only keep more than one), to path in the format its extension names
    (.bmp, .tif, .png, .jpg, .pnm, .pdf) or ``format`` names ("tiff", "png",
    "jpeg", "pnm", "bmp", "pdf"), as the command line writes its results.
    Each page is written at its own resolution (a Page's, or dpi= for all).
    The file appears whole or not at all; raises WriteError when it cannot
    be written."""
    check_order(order)
    if isinstance(pages, np.ndarray):
        pages = [pages]
    writer = _lumivo.PageFileWriter(str(path), "" if format is None else str(format))
    for page in pages:
        array, x, y = taken(page, dpi, order)
        writer.write(array, x, y)
    writer.commit()
