"""Lumivo for Python: auto-correction of scanned pages held as NumPy arrays.

A page is an ``H x W`` uint8 array (grey) or an ``H x W x 3`` uint8 array in
RGB order. Every function returns a new array and leaves its argument as it
was. The results are those of the ``lumivo`` command line for the same page
and operations.

    import lumivo
    page = next(lumivo.read("scan.tif"))
    fixed = lumivo.correct(page, dpi=300)   # autodensity, crop, deskew, trim, descreen
    lumivo.write("fixed.png", fixed, dpi=300)

Failures raise the exceptions of :mod:`lumivo.errors` with the library's own
reason; the library never shows a message and writes nothing to standard
error.

Threads: the interpreter's lock is released while the library works, but the
library keeps the state of a call in process-wide variables, so a lock inside
the package lets one call run at a time per process. For parallel work use
processes (see :mod:`lumivo.dask`); within a call, set_threads lets the
passes over a page's rows run on several threads.
"""
import math
import warnings
from numbers import Integral, Real

import numpy as np

from . import _lumivo
from .errors import (LumivoError, LumivoWarning, NotAppliedError, PageError, ReadError,
                     WriteError)

#: The package's version, the library's and the command line's.
__version__ = _lumivo.__version__

__all__ = ["correct", "sharpen", "apply", "skew", "read", "write", "set_memory_limit", "set_threads",
           "DEFAULT_OPS",
           "DEFAULT_DPI", "LumivoError", "LumivoWarning", "PageError", "NotAppliedError",
           "ReadError", "WriteError"]

#: The operations ``correct`` runs when none are named, in this order: the
#: whole job on a scan (levels stretched before a turn adds its white
#: corners, cut to the page, turned upright, surround and the turn's corners
#: cut away, screen smoothed).
DEFAULT_OPS = ("autodensity", "crop", "deskew", "trim", "descreen")
#: The resolution of a page whose resolution is not given, as the library
#: itself assumes.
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


def _resolution(dpi):
    """(x, y) dots per inch from None, one number or a pair."""
    if dpi is None:
        return DEFAULT_DPI, DEFAULT_DPI
    pair = (dpi, dpi) if isinstance(dpi, Real) else tuple(dpi)
    if len(pair) != 2 or not all(isinstance(d, Integral) or
                                 (isinstance(d, Real) and float(d).is_integer())
                                 for d in pair):
        raise PageError(f"a resolution is whole dots per inch, or an (x, y) pair of them: {dpi!r}")
    return int(pair[0]), int(pair[1])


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
            min_confidence=None, margin=None):
    """The page corrected by the operations ``ops``, run in order (any of
    "autodensity", "crop", "deskew", "trim", "descreen"; a list or a
    comma-separated string; by default the whole job, DEFAULT_OPS). Deskew
    after Crop turns by the angle the crop measured. An operation that has
    nothing to do (Deskew without evidence, Crop or Trim with nothing to cut)
    leaves the page to the next one as it was. ``dpi``: the page's
    resolution (one number or x, y), 96 when not given; Descreen depends on
    it.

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
    x, y = _resolution(dpi)
    method, confidence = _deskew_settings(deskew_method, min_confidence)
    result, steps = _lumivo.correct(page, _operation_names(ops), x, y, method, confidence,
                                    _margin(margin))
    return (result, steps) if report else result


def sharpen(page, dpi=None):
    """Unsharp mask (amount 200), auto density and descreen, as the library's
    sharpening entry point runs them."""
    x, y = _resolution(dpi)
    return _lumivo.sharpen(page, x, y)


_ARGUMENTS = {"rotate": "angle", "unsharp": "amount"}
_OPTIONS = {"trim": "margin"}
def apply(page, op, dpi=None, report=False, deskew_method="auto", min_confidence=None, **args):
    """One operation on the page: "autodensity", "crop", "deskew", "descreen",
    "rotate" (``angle=`` degrees), "unsharp" (``amount=``, a whole number) or
    "trim" (cut to the paper; ``margin=`` N keeps only N pixels of paper
    around the ink). An operation that has nothing to do (Deskew without
    evidence, Crop or Trim with nothing to cut) hands the page back unchanged
    with a LumivoWarning that says why, as the command line writes it with a
    note. ``deskew_method``, ``min_confidence`` and ``report``: as for
    correct."""
    needs_argument = _lumivo.operation_takes_argument(op)
    allowed = {_ARGUMENTS[op]} if needs_argument else set()
    allowed |= {_OPTIONS[op]} if op in _OPTIONS else set()
    if not set(args) <= allowed or (needs_argument and _ARGUMENTS[op] not in args):
        wanted = " and ".join(f"{name}=" for name in sorted(allowed)) or "no arguments"
        raise TypeError(f"apply({op!r}) takes {wanted}, not {sorted(args)}")
    argument = 0.0
    if op == "rotate":
        argument = float(args["angle"])
        if not math.isfinite(argument) or not _in_range("rotate", argument):
            raise ValueError(f"angle is a number of degrees from {_range_text('rotate')}, "
                             f"not {argument!r}")
    elif op == "unsharp":
        amount = args["amount"]
        if not isinstance(amount, Integral) or not _in_range("unsharp", amount):
            raise ValueError(f"amount is a whole number from {_range_text('unsharp')}, "
                             f"not {amount!r}")
        argument = float(int(amount))
    margin = _margin(args.get("margin"))
    x, y = _resolution(dpi)
    method, confidence = _deskew_settings(deskew_method, min_confidence)
    result, note, steps = _lumivo.apply(page, op, argument, margin, x, y, method, confidence)
    if note:
        warnings.warn(note, LumivoWarning, stacklevel=2)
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


def skew(page):
    """The page's skew angle in degrees as Deskew measures it (0 when nothing
    can be measured). Positive: the content's horizontal borders fall toward
    the right."""
    return _lumivo.skew(page)


def read(path, resolution=False):
    """The pages of a file, one at a time (a multi-page TIFF yields each of
    its pages in turn), as arrays; with ``resolution=True`` as ``(page,
    (xdpi, ydpi))`` pairs. The formats are those of the command line: BMP,
    TIFF, PNG, JPEG and PNM; bilevel, palette and deeper pages become grey
    or colour as the command line converts them. Raises ReadError for a file
    that cannot be read (at once, or at the page where it fails) and
    PageError for a page of a type the library refuses."""
    reader = _lumivo.PageFileReader(str(path))

    def pages():
        while True:
            page = reader.next()
            if page is None:
                return
            yield (page[0], (page[1], page[2])) if resolution else page[0]

    return pages()


def write(path, pages, dpi=None, format=None):
    """Writes a page, or the pages of an iterable one at a time (TIFF only
    keeps more than one), to path in the format its extension names (.bmp,
    .tif, .png, .jpg, .pnm) or ``format`` names ("tiff", "png", "jpeg",
    "pnm", "bmp"), as the command line writes its results. The file appears
    whole or not at all; raises WriteError when it cannot be written."""
    if isinstance(pages, np.ndarray):
        pages = [pages]
    writer = _lumivo.PageFileWriter(str(path), "" if format is None else str(format))
    for page in pages:
        x, y = _resolution(dpi)
        writer.write(page, x, y)
    writer.commit()
