"""Builds the package's extension modules with the project's CMake build.

The modules and the three libraries they load (libpelko-store,
libpelko, libpelko-platform) go into the package folder, where the
modules find the libraries by $ORIGIN, so the installed package needs
nothing else.  Needs cmake, ninja or make, a C++20 compiler and Python's
headers; nothing is downloaded.
"""
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


class CMakeBuild(build_ext):
    def run(self):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        stage = build / "stage"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DPELKO_BUILD_TESTS=OFF", "-DPELKO_BUILD_TOOL=OFF", "-DPELKO_BUILD_PYTHON=ON",
                     "-DPELKO_PYTHON_BUNDLE=ON", "-DPython3_EXECUTABLE=" + sys.executable]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.check_call(configure)
        subprocess.check_call(["cmake", "--build", str(build), "--target", "pelko_python",
                               "--parallel", os.environ.get("PELKO_BUILD_JOBS", "2")])
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.check_call(["cmake", "--install", str(build), "--component", "python",
                               "--prefix", str(stage)])
        target = pathlib.Path(self.build_lib) / "pelko"
        if self.inplace:
            target = HERE / "pelko"
        target.mkdir(parents=True, exist_ok=True)
        built = list((stage / "pelko").iterdir())
        # A wheel keeps no symbolic links: each library goes once, under its
        # soname (the link's name), which is what the modules ask for.
        linked = {path.resolve() for path in built if path.is_symlink()}
        for path in built:
            if path.suffix in (".py", ".pyi") or path.name == "py.typed":
                continue  # setuptools copies the package's own files
            if not path.is_symlink() and path.resolve() in linked:
                continue
            shutil.copyfile(path, target / path.name)
            os.chmod(target / path.name, 0o755)


setup(ext_modules=[Extension("pelko._store", sources=[]), Extension("pelko._exports", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
