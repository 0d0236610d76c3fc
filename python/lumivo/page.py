"""A page that keeps its resolution: lumivo.Page, a NumPy array with a
``dpi`` attribute, and the way the package takes a page in and hands one
out."""
import math
from numbers import Real

import numpy as np

from . import _lumivo
from .errors import PageError

ORDERS = ("RGB", "BGR")


class Page(np.ndarray):
    """A page: an ``H x W`` (grey) or ``H x W x 3`` (colour) uint8 array whose
    ``dpi`` attribute, an ``(x, y)`` pair of whole dots per inch, travels with
    it through read, the operations and write. Views and copies of a page
    keep its dpi; ``np.asarray(page)`` is the plain array.

        page = lumivo.read("scan.tif")          # a Page, page.dpi == (300, 300)
        page = lumivo.Page(array, dpi=300)      # an array of one's own
    """

    def __new__(cls, array, dpi):
        page = np.asarray(array).view(cls)
        page.dpi = resolution_pair(dpi)
        return page

    def __array_finalize__(self, obj):
        self.dpi = getattr(obj, "dpi", None)

    def __array_wrap__(self, array, context=None):
        # A reduction to one number is a number, not a page.
        if array.ndim == 0:
            return array[()]
        return super().__array_wrap__(array, context)

    def __reduce__(self):
        rebuild, arguments, state = super().__reduce__()
        return rebuild, arguments, (state, self.dpi)

    def __setstate__(self, state):
        state, self.dpi = state
        super().__setstate__(state)

    def __repr__(self):
        return f"Page({np.asarray(self)!r}, dpi={self.dpi})"


def _whole_dpi(value, given):
    """One resolution as the command line's --dpi takes it: a number from 1 to
    32767, rounded to whole dots per inch."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, Real) or \
            not math.isfinite(value) or not 1 <= value <= 32767:
        raise PageError(f"a resolution is a number of dots per inch from 1 to 32767, or an "
                        f"(x, y) pair of them, not {given!r}")
    return int(math.floor(float(value) + 0.5))


def resolution_pair(dpi):
    """(x, y) whole dots per inch from one number or a pair."""
    pair = (dpi, dpi) if isinstance(dpi, Real) else tuple(dpi) if \
        isinstance(dpi, (tuple, list)) else None
    if pair is None or len(pair) != 2:
        raise PageError(f"a resolution is a number of dots per inch from 1 to 32767, or an "
                        f"(x, y) pair of them, not {dpi!r}")
    return _whole_dpi(pair[0], dpi), _whole_dpi(pair[1], dpi)


def check_order(order):
    if order not in ORDERS:
        raise ValueError(f"order is 'RGB' or 'BGR', not {order!r}")
    return order


def taken(page, dpi, order):
    """(array as the library's crossing takes it, x dpi, y dpi) of a page
    given to the package: dpi= first, else the page's own; a bilevel array
    (bool, as Pillow's mode "1" becomes) as grey 0 and 255; BGR colour
    turned to RGB."""
    check_order(order)
    if dpi is not None:
        x, y = resolution_pair(dpi)
    elif getattr(page, "dpi", None) is not None:
        x, y = resolution_pair(page.dpi)
    else:
        x = y = 0  # said unknown by the crossing, after it has checked the array
    array = np.asarray(page)
    if array.dtype == np.bool_:
        array = np.where(array, np.uint8(255), np.uint8(0))
    elif order == "BGR" and array.ndim == 3 and array.shape[-1] == 3:
        array = array[..., ::-1]
    return array, x, y


def handed_out(array, x, y, order):
    """The Page of an array the library handed out, in the order asked for."""
    if order == "BGR" and array.ndim == 3:
        _lumivo.reverse_channels(array)
    page = array.view(Page)
    page.dpi = (x, y)
    return page
