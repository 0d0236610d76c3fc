"""Shared fixtures of the package's tests: generated pages and the command
line whose results the package must match byte for byte.

Environment (set by the test registration in CMake): LUMIVO_CLI, the
command line; LUMIVO_MAKE_PAGE, the page generator; PYTHONPATH, the
package in the build folder."""
import os
import shutil
import subprocess

import pytest


@pytest.fixture(scope="session")
def cli(tmp_path_factory):
    """Runs the command line from a private copy beside a private copy of the
    library, so that its saved selection is this session's alone."""
    folder = tmp_path_factory.mktemp("cli")
    program = os.environ["LUMIVO_CLI"]
    shutil.copy(program, folder / "lumivo")
    for name in os.listdir(os.path.dirname(program)):
        if name.startswith("liblumivo"):
            shutil.copy(os.path.join(os.path.dirname(program), name), folder / name)

    def run(*args, check=True):
        done = subprocess.run([str(folder / "lumivo"), *map(str, args)], capture_output=True,
                              text=True)
        if check and done.returncode != 0:
            raise AssertionError(f"lumivo {' '.join(map(str, args))}: {done.stderr}")
        return done

    return run


@pytest.fixture(scope="session")
def make_page():
    """Writes a generated scanned page: make_page(path, angle=, width=, ...)."""
    def make(path, **options):
        subprocess.run([os.environ["LUMIVO_MAKE_PAGE"], str(path),
                        *(f"{k}={v}" for k, v in options.items())], check=True,
                       capture_output=True)
        return path

    return make


@pytest.fixture(scope="session")
def pages(tmp_path_factory, make_page):
    """Generated pages of both depths, turned both ways, at 300 dots per inch."""
    folder = tmp_path_factory.mktemp("pages")
    layouts = {"colour": dict(angle=2.5, width=420, height=560, bits=24, seed=1),
             "grey": dict(angle=-3, width=380, height=500, bits=8, seed=2),
             "upright": dict(angle=0, width=300, height=260, bits=24, seed=3, text=0)}
    return {name: make_page(folder / f"{name}.bmp", **layout) for name, layout in layouts.items()}
