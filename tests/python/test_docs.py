"""The worked examples of docs/python.md run as written (their durations cut short)."""

from __future__ import annotations

import csv
import io
import re
import subprocess
import sys
from pathlib import Path

import pytest

PAGE = Path(__file__).resolve().parents[2] / "docs" / "python.md"
EXAMPLES = re.findall(r"```python\n(.*?)```", PAGE.read_text(), re.S)


def run(code: str) -> str:
    code = re.sub(r"duration=\d+", "duration=0.5", code).replace('velk.open("VELKpci0")', "velk.open()")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_the_page_has_its_examples():
    assert len(EXAMPLES) == 4  # the time, CSV, intervals with and without numpy


def test_read_the_time(emulator):
    out = run(EXAMPLES[0])
    assert re.match(r"day \d+ \d\d:\d\d:\d\d\.\d{6}\nUTC \d{4}-\d\d-\d\dT.*\+00:00\nsynchronized\n$", out)


def test_log_events_to_csv(emulator):
    emulator.ctl("event-rate", "100")
    rows = list(csv.reader(io.StringIO(run(EXAMPLES[1]))))
    assert rows[0] == ["utc", "day_of_year", "hours", "minutes", "seconds"]
    assert 30 <= len(rows) - 1 <= 70
    assert all(row[0].endswith("+00:00") and row[0][17:26] == row[4].zfill(9) for row in rows[1:])


@pytest.mark.parametrize("example", [2, 3])
def test_intervals_with_their_statistics(emulator, example):
    pytest.importorskip("numpy")
    emulator.ctl("event-rate", "100")
    out = run(EXAMPLES[example])
    mean = float(re.search(r"mean ([\d.]+) us", out).group(1))
    assert mean == pytest.approx(10000, rel=0.02)
