"""`cmake --install` puts the package into the interpreter's site-packages
(its per-user folder below the home folder, its own folder below /usr),
staged below DESTDIR so that nothing outside the build tree is touched,
beside the VST module's own install; the staged package imports and
loads the module installed with it."""
import os
import site
import subprocess
import sys

import pytest

BUILD = os.environ.get("VELMORAN_BUILD_DIR")
CMAKE = os.environ.get("VELMORAN_CMAKE", "cmake")
HOME = os.environ.get("VELMORAN_HOME", os.path.expanduser("~"))

pytestmark = pytest.mark.skipif(not BUILD, reason="VELMORAN_BUILD_DIR names no build")


def install(stage, prefix):
    env = dict(os.environ, DESTDIR=str(stage))
    done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


def imports_from(folder, stage):
    """In a fresh interpreter that sees only the staged folder: where the
    package and its default module are, and a block processed."""
    code = (
        "import numpy, velmoran; p = velmoran.Plugin(); "
        "out = p.process(numpy.ones((2, 512), numpy.float32)); "
        "print(velmoran.__file__); print(p.path); print(out.shape)"
    )
    env = dict(os.environ, PYTHONPATH=str(folder))
    done = subprocess.run([sys.executable, "-s", "-c", code], env=env, capture_output=True, text=True, cwd=stage)
    assert done.returncode == 0, done.stderr
    return done.stdout.split("\n")[:3]


@pytest.mark.parametrize("prefix", ["home", "/usr"])
def test_installed_into_site_packages_beside_the_vst_module(tmp_path, prefix):
    if prefix == "home":
        prefix, folder, vst = HOME, site.getusersitepackages(), os.path.join(HOME, ".vst")
    else:
        folder, vst = "/usr/lib/python3/dist-packages", "/usr/lib/vst"
        if folder not in site.getsitepackages():
            pytest.skip("not Debian's layout of site-packages")
    install(tmp_path, prefix)
    staged = tmp_path / folder.lstrip("/")
    assert (tmp_path / vst.lstrip("/") / "Velmoran6.so").is_file()
    assert sorted(p.name for p in (staged / "velmoran").iterdir() if not p.name.startswith("_velmoran")) == [
        "Velmoran6.so",
        "__init__.py",
        "_batch.py",
    ]
    package, module, shape = imports_from(staged, tmp_path)
    assert package == str(staged / "velmoran" / "__init__.py")
    assert module == str(staged / "velmoran" / "Velmoran6.so")
    assert shape == "(2, 512)"
