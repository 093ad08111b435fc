"""The firmware reset, whose call waits the 10 s the board needs to come back."""

from __future__ import annotations

import time

import pytest

import velk


def test_reset_firmware_waits_for_the_board(emulator, board):
    started = time.monotonic()
    board.reset_firmware()
    assert time.monotonic() - started >= 9.9
    assert emulator.status()["resets"] == "1"
    assert board.synchronized()


def test_a_refused_reset_returns_at_once(emulator, board):
    emulator.ctl("fail", "1", "error", "firmware-reset")
    started = time.monotonic()
    with pytest.raises(velk.DeviceError):
        board.reset_firmware()
    assert time.monotonic() - started < 2.0
    assert emulator.status()["resets"] == "0"
