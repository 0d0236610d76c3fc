"""The files of a batch and the output of each, found as the command line's
batch finds them: a file given is taken as it is; a folder gives its page
files (by their extension) in name order, without names that start with a
dot, and with ``recursive`` the files of its subfolders too, each written
under the same subfolder of the output folder; the output folder itself is
never read back when it lies inside an input. ``format`` gives every output
that format's extension."""
import os
import stat

from . import _lumivo


def _renamed(relative, format):
    """The relative output name of an input: the input's, or with the
    extension of format."""
    if not format:
        return relative
    folder, name = os.path.split(relative)
    stem = os.path.splitext(name)[0] or name
    return os.path.join(folder, stem + _lumivo.format_extension(format))


def _walk(folder, relative, recursive, out_stat, files):
    for name in sorted(os.listdir(folder)):
        if name.startswith("."):
            continue
        path = os.path.join(folder, name)
        try:
            st = os.stat(path)
        except OSError:
            continue
        if stat.S_ISDIR(st.st_mode):
            if out_stat is not None and (st.st_dev, st.st_ino) == out_stat:
                continue
            if recursive:
                _walk(path, os.path.join(relative, name), recursive, out_stat, files)
        elif stat.S_ISREG(st.st_mode) and _lumivo.format_of_path(name):
            files.append((path, os.path.join(relative, name)))


def plan_files(inputs, out_dir, recursive=False, format=None):
    """[(input, output)] of the inputs under out_dir, absolute paths, in the
    order they are found. Raises ValueError when two inputs would share an
    output or an output would replace its input."""
    if isinstance(inputs, (str, os.PathLike)):
        inputs = [inputs]
    try:
        st = os.stat(out_dir)
        out_stat = (st.st_dev, st.st_ino)
    except OSError:
        out_stat = None
    found = []
    for item in inputs:
        path = os.path.abspath(os.fspath(item))
        if os.path.isdir(path):
            _walk(path, "", recursive, out_stat, found)
        else:
            found.append((path, os.path.basename(path)))
    taken = {}
    plan = []
    for path, relative in found:
        output = os.path.join(out_dir, _renamed(relative, format))
        if output in taken:
            raise ValueError(f"{taken[output]} and {path} would both be written to {output}")
        if os.path.exists(output) and os.path.exists(path) and os.path.samefile(output, path):
            raise ValueError(f"{output} is an input; choose another output folder")
        taken[output] = path
        plan.append((path, output))
    return plan


def may_hold_pages(path):
    """Whether a file may hold more than one page: a format that keeps
    several, or a name that does not say."""
    format = _lumivo.format_of_path(path)
    return not format or _lumivo.format_holds_pages(format)
