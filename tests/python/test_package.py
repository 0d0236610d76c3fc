"""The package as it installs and imports: a versioned wheel that pip builds
and installs into a fresh venv, a clear error without NumPy, and a child
forked while a call runs."""
import glob
import os
import subprocess
import sys
import threading
import time
import zipfile

import numpy as np
import pytest

import lumivo

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def test_pip_builds_a_wheel_that_installs_in_a_fresh_venv(tmp_path):
    # No package index is reached: the build takes setuptools and NumPy from
    # the system, and the extension from this build's CMake folder.
    build = os.path.dirname(os.path.dirname(os.path.dirname(lumivo.__file__)))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
    python = venv / "bin" / "python"
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment.update(LUMIVO_CMAKE_BUILD=build, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    done = subprocess.run([python, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
                           "-w", tmp_path / "dist", ROOT], env=environment, capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    (wheel,) = glob.glob(str(tmp_path / "dist" / f"lumivo-{lumivo.__version__}-*.whl"))
    names = zipfile.ZipFile(wheel).namelist()
    assert "lumivo/__init__.pyi" in names and "lumivo/py.typed" in names
    assert any(n.startswith("lumivo/liblumivo_platform") for n in names)
    done = subprocess.run([python, "-m", "pip", "install", wheel], env=environment,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    check = ("import lumivo, numpy; "
             "p = lumivo.correct(lumivo.Page(numpy.full((40, 30), 200, numpy.uint8), 300)); "
             "print(lumivo.__version__, lumivo.__file__, p.dpi)")
    done = subprocess.run([python, "-c", check], env=environment, cwd=tmp_path,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    version, where, _ = done.stdout.split(" ", 2)
    assert version == lumivo.__version__ and where.startswith(str(venv))
    # The extension finds the platform layer beside it, wherever it lies.
    dynamic = subprocess.run(["readelf", "-d", glob.glob(os.path.join(
        os.path.dirname(where), "_lumivo*.so"))[0]], capture_output=True, text=True).stdout
    paths = [line for line in dynamic.splitlines() if "RUNPATH" in line or "RPATH" in line]
    assert paths and all("[$ORIGIN]" in line for line in paths), paths


def test_without_numpy_the_import_says_so():
    code = "import sys; sys.modules['numpy'] = None; import lumivo"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode != 0
    assert "lumivo needs NumPy" in done.stderr and "python3-numpy" in done.stderr


_CALLS = {"correct": lambda page: lumivo.correct(page, ops=("descreen",)),
          # The library's own entry point, which holds its call lock throughout.
          "sharpen": lumivo.sharpen}


@pytest.mark.parametrize("name", sorted(_CALLS))
def test_a_child_forked_during_a_call(name):
    # The child of a fork made while another thread is inside the library has
    # the library between two calls and locks of its own: its calls run and
    # give the parent's bytes instead of waiting for ever. The parent's thread
    # calls without a pause, so that the forks come while it is in a call.
    call = _CALLS[name]
    page = lumivo.Page(np.tile(np.arange(256, dtype=np.uint8), (2000, 8)), 300)
    expected = call(page)
    called = threading.Event()
    stop = threading.Event()

    def calls():
        while not stop.is_set():
            call(page)
            called.set()

    worker = threading.Thread(target=calls)
    worker.start()
    try:
        called.wait()
        for _ in range(3):
            pid = os.fork()
            if pid == 0:
                ok = np.array_equal(call(page), expected)
                os._exit(0 if ok else 1)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                done, status = os.waitpid(pid, os.WNOHANG)
                if done:
                    break
                time.sleep(0.05)
            else:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                pytest.fail(f"the child forked during {name} waited for the parent's call")
            assert os.waitstatus_to_exitcode(status) == 0
    finally:
        stop.set()
        worker.join()
