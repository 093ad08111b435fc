"""Draining the FIFO: the events iterator and the numpy array, and how each ends."""

from __future__ import annotations

import time

import pytest

import velk


def _simulate(board, n):
    for _ in range(n):
        board.sim_event()


def test_events_ends_at_count_and_keeps_the_rest(emulator, board):
    _simulate(board, 5)
    taken = list(board.events(count=3))
    assert len(taken) == 3 and all(isinstance(e, velk.Event) for e in taken)
    assert emulator.status()["fifo"] == "2"
    assert [e.seconds for e in taken] == sorted(e.seconds for e in taken)


def test_events_ends_quietly_when_none_comes(board):
    _simulate(board, 2)
    started = time.monotonic()
    assert len(list(board.events(timeout=0.2))) == 2
    assert time.monotonic() - started < 1.5


def test_events_ends_after_its_duration(emulator, board):
    emulator.ctl("event-rate", "100")
    started = time.monotonic()
    taken = list(board.events(timeout=None, duration=0.5))
    elapsed = time.monotonic() - started
    assert 0.45 < elapsed < 1.5
    assert 30 <= len(taken) <= 70


def test_events_checks_its_arguments_at_once(board):
    with pytest.raises(TypeError):
        board.events(count=2.5)
    with pytest.raises(ValueError):
        board.events(duration=-1)


def test_drain_gives_utc_and_board_seconds(emulator, board):
    np = pytest.importorskip("numpy")
    emulator.ctl("event-rate", "200")
    array = board.drain(timeout=1.0, count=50)
    assert array.dtype.names == ("utc", "day_of_year", "hours", "minutes", "seconds")
    assert len(array) == 50
    intervals = np.diff(array["utc"])
    assert intervals.mean() == pytest.approx(0.005, rel=0.05)
    assert abs(array["utc"][-1] - board.utc().timestamp()) < 1.0
    np.testing.assert_allclose(array["seconds"], array["utc"] % 60, atol=1e-6)


def test_drain_of_nothing_is_an_empty_array(board):
    pytest.importorskip("numpy")
    assert len(board.drain(timeout=0.1)) == 0
