"""Builds the package's compiled engine (_engine) with the project's CMake
build, for the interpreter running this script, and puts it beside the
package's Python files. The C++ sources are the repository's, one directory
up: pip builds in place (pip 21.3 and later)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(dna_spectrogram VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not (ROOT / "common").is_dir():
            sys.exit(f"the project's sources are not beside {HERE}: install from the repository, "
                     "with pip 21.3 or later (which builds in place)")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DSPECTROGRAM_PYTHON=ON", f"-DPython_EXECUTABLE={sys.executable}", "-DBUILD_TESTING=OFF"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_engine", "--parallel", str(os.cpu_count() or 1)],
                       check=True)
        built = next((build / "python" / "dna_spectrogram").glob("_engine*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=version(), packages=["dna_spectrogram"], ext_modules=[Extension("dna_spectrogram._engine", [])],
      cmdclass={"build_ext": CMakeBuild}, zip_safe=False)
