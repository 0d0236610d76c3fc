"""The extension of the Python package, built by the project's CMake (see
pyproject.toml). The version is the project's, from CMakeLists.txt.

LUMIVO_CMAKE_BUILD=DIR takes the extension from a CMake build of the project
that is already configured for this interpreter's version (build/native,
say) instead of configuring build/python-wheel/cmake afresh."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(ROOT, "build", "python-wheel")
os.makedirs(WORK, exist_ok=True)


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(\s*Lumivo\s+VERSION\s+([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.environ.get("LUMIVO_CMAKE_BUILD")
        if not build:
            build = os.path.join(WORK, "cmake")
            subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                            f"-DLUMIVO_PYTHON={sys.executable}"], check=True)
        jobs = os.environ.get("LUMIVO_JOBS", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", build, "--target", "lumivo_python", "-j", jobs],
                       check=True)
        built = os.path.join(build, "python", "lumivo")
        target = os.path.dirname(self.get_ext_fullpath(ext.name))
        os.makedirs(target, exist_ok=True)
        suffix = os.path.basename(self.get_ext_fullpath(ext.name))
        names = [n for n in os.listdir(built) if n == suffix or n.startswith("liblumivo_platform")]
        if suffix not in names:
            raise RuntimeError(f"{build} holds no {suffix}: it was built for another Python")
        for name in names:
            shutil.copy2(os.path.join(built, name), os.path.join(target, name))


setup(version=project_version(),
      ext_modules=[Extension("lumivo._lumivo", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": os.path.join(WORK, "setuptools")},
               "egg_info": {"egg_base": WORK}})
