"""The workers a batch runs on: the check that each imports this package at
this version, and the check that a script which starts worker processes
keeps its work under the ``__main__`` guard."""
import ast
import multiprocessing
import os
import sys

# Run on each worker by the built-in eval, which every worker can take
# whether or not it has the package.
_PROBE = "__import__('lumivo').__version__"


def probe(client, version, addresses=None):
    """{address: None} for the workers given (every worker by default) that
    import lumivo at version, {address: reason} for the others."""
    try:
        answers = client.run(eval, _PROBE, workers=addresses, on_error="return")
    except Exception as e:  # the scheduler or a worker went away meanwhile
        return {address: f"{type(e).__name__}: {e}" for address in addresses or ()}
    verdicts = {}
    for address, answer in answers.items():
        if isinstance(answer, BaseException):
            verdicts[address] = f"cannot import lumivo ({type(answer).__name__}: {answer})"
        elif answer != version:
            verdicts[address] = f"has lumivo {answer}, not {version}"
        else:
            verdicts[address] = None
    return verdicts


def _is_main_guard(test):
    """Whether an if's test is ``__name__ == "__main__"`` (either way round)."""
    if not (isinstance(test, ast.Compare) and len(test.ops) == 1 and
            isinstance(test.ops[0], ast.Eq)):
        return False
    sides = [test.left, test.comparators[0]]
    names = [s for s in sides if isinstance(s, ast.Name) and s.id == "__name__"]
    mains = [s for s in sides if isinstance(s, ast.Constant) and s.value == "__main__"]
    return len(names) == 1 and len(mains) == 1


class UnguardedScript(RuntimeError):
    """A batch that would start worker processes from a script's top level:
    each process runs the script again and would start a batch of its own."""


def check_guarded(function, starts_processes):
    """Raises UnguardedScript when function is being called while a
    spawned process imports its main script, or, when it starts processes,
    from the top level of the main script outside ``if __name__ ==
    "__main__":``."""
    hint = (f"{function} starts worker processes, and each of them runs the main script "
            "again from the top: call it under 'if __name__ == \"__main__\":', or give it a "
            "client= of a cluster started elsewhere")
    if getattr(multiprocessing.current_process(), "_inheriting", False):
        raise UnguardedScript(hint + " (this is such a worker process, importing the script)")
    if not starts_processes:
        return
    main = sys.modules.get("__main__")
    path = getattr(main, "__file__", None)
    if not path or not os.path.isfile(path):
        return  # an interactive session, a notebook, python -c: nothing is run again
    frame, outer = sys._getframe(1), None
    while frame is not None:
        if frame.f_code.co_name == "<module>" and frame.f_globals is vars(main):
            outer = frame
        frame = frame.f_back
    if outer is None:
        return
    try:
        with open(path, "rb") as f:
            tree = ast.parse(f.read(), path)
    except (OSError, SyntaxError, ValueError):
        return
    line = outer.f_lineno
    for node in ast.walk(tree):
        if isinstance(node, ast.If) and _is_main_guard(node.test) and \
                node.body[0].lineno <= line <= node.body[-1].end_lineno:
            return
    raise UnguardedScript(f"{hint} ({path}, line {line})")
