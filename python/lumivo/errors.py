"""The exceptions of lumivo. Each carries the library's own reason as its text."""


class LumivoError(Exception):
    """The library produced nothing: its reason, or memory ran short."""


class PageError(LumivoError, ValueError):
    """An array the library cannot take as a page (dtype, shape, size,
    resolution), or a page of a type it refuses."""


class NotAppliedError(LumivoError):
    """A single operation left the page as it was (lumivo.apply)."""


class ReadError(LumivoError, OSError):
    """A file that cannot be read as pages."""


class WriteError(LumivoError, OSError):
    """A page that cannot be written; no partial file is left behind."""


class LumivoWarning(UserWarning):
    """What the command line says as a note: the page was handed back, but
    not as asked (a crop of a blank page)."""
