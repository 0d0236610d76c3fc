from typing import Any, Dict, Iterable, Iterator, Literal, NamedTuple, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

from .errors import (LumivoError as LumivoError, LumivoWarning as LumivoWarning,
                     NotAppliedError as NotAppliedError, PageError as PageError,
                     ReadError as ReadError, WriteError as WriteError)

__version__: str
DEFAULT_OPS: Tuple[str, ...]
DEFAULT_DPI: int

Dpi = Union[float, Tuple[float, float]]
Order = Literal["RGB", "BGR"]
Operations = Union[str, Sequence[str]]
DeskewMethod = Literal["auto", "border", "content"]
Report = Dict[str, Any]

class Page(np.ndarray):
    dpi: Tuple[int, int]
    def __new__(cls, array: npt.ArrayLike, dpi: Dpi) -> "Page": ...

class Skew(NamedTuple):
    angle: float
    method: str
    confidence: float
    def __float__(self) -> float: ...

@overload
def correct(page: npt.ArrayLike, ops: Operations = ..., dpi: Optional[Dpi] = ...,
            report: Literal[False] = ..., deskew_method: DeskewMethod = ...,
            min_confidence: Optional[float] = ..., margin: Optional[int] = ...,
            order: Order = ...) -> Page: ...
@overload
def correct(page: npt.ArrayLike, ops: Operations = ..., dpi: Optional[Dpi] = ...,
            report: Literal[True] = ..., deskew_method: DeskewMethod = ...,
            min_confidence: Optional[float] = ..., margin: Optional[int] = ...,
            order: Order = ...) -> Tuple[Page, Report]: ...
def sharpen(page: npt.ArrayLike, dpi: Optional[Dpi] = ..., order: Order = ...) -> Page: ...
def apply(page: npt.ArrayLike, op: str, dpi: Optional[Dpi] = ..., report: bool = ...,
          deskew_method: DeskewMethod = ..., min_confidence: Optional[float] = ...,
          order: Order = ..., *, angle: float = ..., amount: int = ...,
          margin: int = ...) -> Any: ...
def skew(page: npt.ArrayLike, dpi: Optional[Dpi] = ..., method: DeskewMethod = ...,
         min_confidence: Optional[float] = ..., order: Order = ...) -> Skew: ...
def read(path: Any, page: int = ..., order: Order = ...) -> Page: ...
def pages(path: Any, order: Order = ...) -> Iterator[Page]: ...
def write(path: Any, pages: Union[npt.ArrayLike, Iterable[npt.ArrayLike]],
          dpi: Optional[Dpi] = ..., format: Optional[str] = ..., order: Order = ...) -> None: ...
def set_memory_limit(limit: Optional[int]) -> Optional[int]: ...
def set_threads(count: int) -> int: ...
