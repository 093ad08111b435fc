"""The package as a whole: every library function reachable, one version, readable help."""

from __future__ import annotations

import os
import pydoc
import re
from pathlib import Path

import velk
from velk import _library

HEADER = Path(__file__).resolve().parents[2] / "library" / "include" / "velk_api.h"


def test_every_library_function_has_a_prototype_and_a_caller():
    declared = set(re.findall(r"VELK_EXPORT VelkStatus (VELK_\w+)\(", HEADER.read_text()))
    assert len(declared) == 27
    assert set(_library._PROTOTYPES) == declared
    sources = "".join(p.read_text() for p in Path(velk.__file__).parent.glob("*.py"))
    called = lambda name: f"{name}(" in sources or f'"{name}")' in sources or f'"{name}",' in sources
    uncalled = {name for name in declared if not called(name)}
    assert uncalled == set()


def test_the_version_is_the_project_version():
    assert velk.__version__ == os.environ["VELK_VERSION"]


def test_help_shows_every_public_name_with_its_docstring():
    text = pydoc.render_doc(velk, renderer=pydoc.plaintext)
    for name in velk.__all__:
        assert getattr(velk, name).__doc__, name
    for method in ("time", "utc", "drain", "events", "wait_event", "set_heartbeat", "reset_firmware"):
        assert getattr(velk.Board, method).__doc__ and f" {method}(" in text, method
