"""Lumivo for Python: auto-correction of scanned pages held as NumPy arrays.

A page is an ``H x W`` uint8 array (grey) or an ``H x W x 3`` uint8 array in
RGB order. Every function returns a new array and leaves its argument as it
was. The results are those of the ``lumivo`` command line for the same page
and operations.

    import lumivo
    page = next(lumivo.read("scan.tif"))
    fixed = lumivo.correct(page, dpi=300)   # crop, deskew, trim, autodensity, descreen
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
#: whole job on a scan (cut to the page, turned upright, surround and the
#: turn's corners cut away, levels stretched over the paper, screen smoothed).
DEFAULT_OPS = ("crop", "deskew", "trim", "autodensity", "descreen")
#: The resolution of a page whose resolution is not given, as the library
#: itself assumes.
DEFAULT_DPI = 96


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


def correct(page, ops=DEFAULT_OPS, dpi=None):
    """The page corrected by the operations ``ops``, run in order (any of
    "crop", "deskew", "trim", "autodensity", "descreen"; a list or a
    comma-separated string; by default the whole job, DEFAULT_OPS). Deskew
    after Crop turns by the angle the crop measured. An operation that does not apply leaves the page to the next
    one as it was. ``dpi``: the page's resolution (one number or x, y),
    96 when not given; Descreen depends on it."""
    x, y = _resolution(dpi)
    return _lumivo.correct(page, _operation_names(ops), x, y)


def sharpen(page, dpi=None):
    """Unsharp mask (amount 200), auto density and descreen, as the library's
    sharpening entry point runs them."""
    x, y = _resolution(dpi)
    return _lumivo.sharpen(page, x, y)


_ARGUMENTS = {"rotate": "angle", "unsharp": "amount"}
_OPTIONS = {"trim": "margin"}
_MOST_MARGIN = 100000


def apply(page, op, dpi=None, **args):
    """One operation on the page: "autodensity", "crop", "deskew", "descreen",
    "rotate" (``angle=`` degrees), "unsharp" (``amount=``, a whole number) or
    "trim" (cut to the paper; ``margin=`` N keeps only N pixels of paper
    around the ink). Raises NotAppliedError when the operation left the page
    as it was; a crop of a blank page, which has nothing to cut to, hands the
    page back unchanged with a LumivoWarning, as the command line writes it."""
    needs_argument = _lumivo.operation_takes_argument(op)
    allowed = {_ARGUMENTS[op]} if needs_argument else set()
    allowed |= {_OPTIONS[op]} if op in _OPTIONS else set()
    if not set(args) <= allowed or (needs_argument and _ARGUMENTS[op] not in args):
        wanted = " and ".join(f"{name}=" for name in sorted(allowed)) or "no arguments"
        raise TypeError(f"apply({op!r}) takes {wanted}, not {sorted(args)}")
    argument = 0.0
    if op == "rotate":
        argument = float(args["angle"])
        if not math.isfinite(argument):
            raise ValueError(f"angle is a finite number of degrees, not {argument!r}")
    elif op == "unsharp":
        amount = args["amount"]
        if not isinstance(amount, Integral) or not -2**31 <= amount < 2**31:
            raise ValueError(f"amount is a whole number in 32 bits, not {amount!r}")
        argument = float(int(amount))
    margin = args.get("margin")
    if margin is not None and (not isinstance(margin, Integral) or
                               not 0 <= margin <= _MOST_MARGIN):
        raise ValueError(f"margin is a whole number of pixels, 0 to {_MOST_MARGIN}, "
                         f"not {margin!r}")
    x, y = _resolution(dpi)
    result, note = _lumivo.apply(page, op, argument, -1 if margin is None else int(margin),
                                 x, y)
    if note:
        warnings.warn(note, LumivoWarning, stacklevel=2)
    return result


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
    if isinstance(count, bool) or not isinstance(count, Integral) or not 1 <= count <= 64:
        raise ValueError(f"a thread count is a whole number from 1 to 64, not {count!r}")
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
