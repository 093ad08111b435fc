"""pip install of the package's folder, as a user makes it from the tree (offline: the
build backend is the system's setuptools)."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2] / "python"


def test_pip_installs_the_package_with_its_type_marker(tmp_path, emulator):
    tree = tmp_path / "python"
    shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    target = tmp_path / "site"
    subprocess.run(
        [sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-deps", "--no-index",
         "--target", target, tree],
        check=True, capture_output=True, timeout=120,
    )
    installed = sorted(p.name for p in (target / "velk").iterdir() if p.suffix in (".py", ".typed"))
    assert installed == sorted(p.name for p in (SOURCE / "velk").iterdir() if p.suffix in (".py", ".typed"))
    env = {**os.environ, "PYTHONPATH": str(target)}
    done = subprocess.run(
        [sys.executable, "-c", "import velk; print(velk.__file__); print(velk.open().time())"],
        env=env, capture_output=True, text=True, timeout=30, check=True, cwd=tmp_path,
    )
    assert done.stdout.startswith(f"{target / 'velk' / '__init__.py'}\nTime(day_of_year=")
