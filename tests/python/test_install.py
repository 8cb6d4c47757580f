"""The package installs where the interpreter's own site directory lies under the prefix."""

import os
import pathlib
import subprocess
import sys
import sysconfig


def test_installs_under_the_interpreters_site_directory_and_imports_from_there(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["CMAKE_BINARY_DIR"], "--prefix", str(prefix)],
                   check=True, capture_output=True)
    site = pathlib.Path(os.environ["PYTHON_INSTALL_DIR"])
    # The interpreter's own scheme, not a path written by hand: Debian's is
    # lib/python3.X/dist-packages.
    assert site == pathlib.Path(os.path.relpath(sysconfig.get_path("platlib"), sysconfig.get_path("data")))
    package = prefix / site / "dna_spectrogram"
    assert (package / "__init__.py").is_file()
    assert [p.name for p in package.glob("_engine*.so")]
    run = subprocess.run([sys.executable, "-c", "import dna_spectrogram as ds; print(ds.__file__, ds.__version__)"],
                         check=True, capture_output=True, text=True, cwd=tmp_path,
                         env={"PYTHONPATH": str(prefix / site), "PATH": os.environ.get("PATH", "")})
    assert run.stdout.startswith(str(package / "__init__.py"))
