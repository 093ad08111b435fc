"""A board that goes away, waits that time out, and opens that fail."""

from __future__ import annotations

import subprocess
import sys
import time

import pytest

import velk
from conftest import NAME


@pytest.mark.parametrize("how", ["drop", "exit"])
def test_a_board_that_goes_away(emulator, board, how):
    assert board.time()
    if how == "drop":
        emulator.ctl("drop")
    else:
        emulator.stop()
    with pytest.raises(velk.DeviceError) as raised:
        board.time()
    assert raised.value.status == 14
    started = time.monotonic()
    with pytest.raises(velk.DeviceError):  # gone: later calls fail at once
        board.synchronized()
    assert time.monotonic() - started < 1.0
    board.close()  # the handle is released all the same
    assert board.closed


@pytest.mark.parametrize("wait", ["wait_event", "wait_heartbeat", "wait_match"])
def test_a_wait_that_times_out(emulator, board, wait):
    started = time.monotonic()
    with pytest.raises(velk.TimedOutError) as raised:
        getattr(board, wait)(0.2)
    elapsed = time.monotonic() - started
    assert 0.15 < elapsed < 2.0
    assert isinstance(raised.value, TimeoutError) and raised.value.status == 13
    assert "within 0.2 s" in str(raised.value)
    assert board.synchronized()  # the board is still there


def test_a_long_event_wait_is_made_of_short_ones(emulator, board):
    emulator.ctl("mark")
    with pytest.raises(velk.TimedOutError):
        board.wait_event(2.5)
    assert emulator.requests_logged() == ["wait-event"] * 3


def test_a_board_that_stops_answering_fails_after_its_deadline(emulator, board):
    emulator.ctl("delay", "7000")
    started = time.monotonic()
    with pytest.raises(velk.DeviceError):
        board.time()
    assert 4.5 < time.monotonic() - started < 7.0


def test_a_failed_open_tells_why_and_keeps_stdout_clean(emulator, tmp_path):
    script = (
        "import velk\ntry:\n    velk.open('VELKnone')\n"
        "except velk.OpenError as e:\n    print('error', e.errno, e)\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30, check=True)
    assert "Last error" not in done.stdout
    assert done.stdout.startswith("error 2 velk.open (VELK_open): cannot open VELKnone")
    assert "No such file or directory (status 1: OPEN_FAILED)" in done.stdout


def test_open_keeps_what_other_code_wrote_to_stdout(emulator):
    script = (
        "import os, velk\nos.write(1, b'before\\n')\nb = velk.open()\nprint('after', b.model)\n"
        "try:\n    velk.open('VELKnone')\nexcept velk.OpenError:\n    print('refused')\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30, check=True)
    assert done.stdout == f"before\nafter {0x9070}\nrefused\n"


def test_a_board_left_open_is_closed_when_collected(emulator):
    emulator.ctl("mark")
    board = velk.open(NAME)
    del board
    assert emulator.requests_logged() == ["open", "close"]
