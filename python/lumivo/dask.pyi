from typing import Any, Callable, Iterable, List, NamedTuple, Optional, Sequence, Union

class UnguardedScript(RuntimeError): ...

class PageResult(NamedTuple):
    input: str
    page: Optional[int]
    output: str
    status: str
    reason: Optional[str]
    angle: Optional[float]
    method: Optional[str]
    confidence: Optional[float]
    seconds: Optional[float]
    worker: Optional[str]
    attempts: Optional[int]
    report: Optional[str] = ...

def correct_files(inputs: Union[str, Any, Iterable[Any]], out_dir: Any,
                  ops: Union[str, Sequence[str]] = ..., client: Any = ...,
                  workers: Optional[int] = ...,
                  progress: Union[bool, Callable[[dict, int, int], Any]] = ...,
                  recursive: bool = ..., format: Optional[str] = ..., dpi: Optional[float] = ...,
                  skip_existing: bool = ..., worker_timeout: float = ...) -> List[PageResult]: ...
def format_table(rows: Iterable[PageResult]) -> str: ...
