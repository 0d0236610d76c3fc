"""Shared fixtures of the package's tests: generated pages and the command
line whose results the package must match byte for byte.

Environment (set by the test registration in CMake): LUMIVO_CLI, the
command line; LUMIVO_MAKE_PAGE, the page generator; PYTHONPATH, the
package in the build folder."""
import json
import os
import shutil
import subprocess
import sys
import time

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


class DaskProcesses:
    """A real `dask scheduler` and `dask worker` processes on localhost, as a
    user starts them: add_worker(package=False) starts one that cannot
    import the package."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.scheduler_file = folder / "scheduler.json"
        self._start("scheduler", ["scheduler", "--scheduler-file", self.scheduler_file,
                                  "--port", "0", "--dashboard-address", ":0", "--no-show"], package=True)
        deadline = time.monotonic() + 60
        while not self.scheduler_file.exists():
            if time.monotonic() > deadline or self.processes[0].poll() is not None:
                raise RuntimeError("the dask scheduler did not start: " +
                                   (folder / "scheduler.log").read_text())
            time.sleep(0.05)
        # The file may be written in more than one go.
        while True:
            try:
                self.address = json.loads(self.scheduler_file.read_text())["address"]
                break
            except ValueError:
                time.sleep(0.05)

    def _start(self, name, args, package, env=None):
        environment = dict(os.environ, **(env or {}))
        if not package:
            environment.pop("PYTHONPATH", None)
        log = open(self.folder / f"{name}.log", "w")
        process = subprocess.Popen([sys.executable, "-m", "dask", *map(str, args)],
                                   stdout=log, stderr=subprocess.STDOUT, env=environment,
                                   cwd=self.folder)
        log.close()
        self.processes.append(process)
        return process

    def add_worker(self, name, package=True, nanny=True, memory_limit="0"):
        return self._start(name, ["worker", "--scheduler-file", self.scheduler_file,
                                  "--nthreads", "1", "--no-dashboard", "--name", name,
                                  "--memory-limit", memory_limit, "--death-timeout", "60",
                                  "--nanny" if nanny else "--no-nanny"], package)

    def client(self, workers):
        """A client of the scheduler once it has that many workers."""
        from distributed import Client
        client = Client(self.address, set_as_default=False, timeout=60)
        client.wait_for_workers(workers, timeout=90)
        return client

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


@pytest.fixture(scope="session")
def dask_processes(tmp_path_factory):
    """Starts a scheduler and its workers: dask_processes(workers=2)."""
    started = []

    def start(workers=0, **options):
        cluster = DaskProcesses(tmp_path_factory.mktemp("dask"))
        started.append(cluster)
        for k in range(workers):
            cluster.add_worker(f"w{k}", **options)
        return cluster

    yield start
    for cluster in started:
        cluster.stop()
