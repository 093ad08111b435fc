"""Refusals: the library's statuses as exceptions of their kind, and Python-side mistakes
refused before anything reaches the board."""

from __future__ import annotations

import datetime as dt
import math

import pytest

import velk

# (model, call, arguments, exception, status)
LIBRARY_REFUSALS = [
    (0x9070, "set_year", (3000,), velk.OutOfRangeError, 7),
    (0x9070, "set_time_of_year", (367, 0, 0, 0), velk.OutOfRangeError, 8),
    (0x9070, "set_time_of_year", (1, 24, 0, 0), velk.OutOfRangeError, 9),
    (0x9070, "set_time_of_year", (1, 0, 60, 0), velk.OutOfRangeError, 10),
    (0x9070, "set_time_of_year", (1, 0, 0, 60), velk.OutOfRangeError, 11),
    (0x9070, "set_match", (1, 0, 0, 60.0), velk.OutOfRangeError, 11),
    (0x9070, "set_match", (400, 0, 0, 1.0), velk.OutOfRangeError, 8),
    (0x9070, "set_heartbeat", (1e9,), velk.OutOfRangeError, 6),
    (0x9070, "set_delay_correction", (9000,), velk.OutOfRangeError, 12),
    (0x7100, "set_delay_correction", (-1000,), velk.OutOfRangeError, 12),
    (0x7100, "set_oscillator", (5,), velk.OutOfRangeError, 6),
    (0x9070, "set_oscillator", (1,), velk.NotSupportedError, 5),
    (0x7100, "flush", (), velk.NotSupportedError, 5),
    (0x9051, "altitude", (), velk.NotSupportedError, 5),
    (0x9051, "latitude", (), velk.NotSupportedError, 5),
    (0x9051, "longitude", (), velk.NotSupportedError, 5),
    (0x9051, "satellites", (), velk.NotSupportedError, 5),
    (0x9051, "fpga_version", (), velk.NotSupportedError, 5),
]


@pytest.mark.parametrize("model, call, arguments, kind, status", LIBRARY_REFUSALS)
def test_library_statuses_raise_their_kind(emulate, model, call, arguments, kind, status):
    emulate(model)
    with velk.open() as board:
        with pytest.raises(kind) as raised:
            getattr(board, call)(*arguments)
    error = raised.value
    assert isinstance(error, velk.VelkError)
    assert (error.status, error.name) == (status, velk.Status(status).name)
    assert str(error).startswith(f"Board.{call} (VELK_")
    assert f"(status {status}: {error.name})" in str(error)


@pytest.mark.parametrize(
    "fault, kind, status",
    [("busy", velk.DeviceError, 15), ("not-ready", velk.TimedOutError, 13), ("error", velk.DeviceError, 14)],
)
def test_board_faults_raise_their_kind(emulator, board, fault, kind, status):
    emulator.ctl("fail", "1", fault, "time")
    with pytest.raises(kind) as raised:
        board.time()
    assert raised.value.status == status
    assert board.time().day_of_year >= 1  # one request failed, not the board


# (call, arguments, exception): nothing of these is sent.
PYTHON_REFUSALS = [
    ("set_year", ("2024",), TypeError),
    ("set_year", (2024.0,), TypeError),
    ("set_year", (True,), TypeError),
    ("set_year", (70000,), ValueError),
    ("set_time_of_year", (1, -1, 0, 0), ValueError),
    ("set_time_of_year", (1, 0, 0, 1.5), TypeError),
    ("set_time", (dt.datetime(2026, 1, 1),), ValueError),
    ("set_time", (dt.datetime(2026, 1, 1, tzinfo=dt.timezone.utc).replace(microsecond=5),), ValueError),
    ("set_time", ("2026-01-01",), TypeError),
    ("set_match", (1, 0, 0, math.nan), ValueError),
    ("set_match", (1, 0, 0, 1.0), None),  # the control case: this one is sent
    ("set_heartbeat", (math.inf,), ValueError),
    ("set_heartbeat", (1000.0,), None),
    ("set_heartbeat", ("10",), TypeError),
    ("wait_heartbeat", (-1,), ValueError),
    ("wait_event", (5e6,), ValueError),
    ("synchronize", (1,), TypeError),
    ("set_delay_correction", (2**31,), ValueError),
    ("peek", (0x10000,), ValueError),
    ("poke", (0, -1), ValueError),
    ("poke", (0, 2**32), ValueError),
]


@pytest.mark.parametrize("call, arguments, kind", PYTHON_REFUSALS)
def test_python_mistakes_are_refused_before_sending(emulator, board, call, arguments, kind):
    emulator.ctl("mark")
    if kind is None:
        getattr(board, call)(*arguments)
        assert emulator.requests_logged() != []
        return
    with pytest.raises(kind):
        getattr(board, call)(*arguments)
    assert emulator.requests_logged() == []


def test_heartbeat_keywords_are_checked(board):
    with pytest.raises(ValueError, match="kind must be one of pulse, square"):
        board.set_heartbeat(10.0, kind="sine")
    with pytest.raises(ValueError, match="start must be"):
        board.set_heartbeat(10.0, start="later")


@pytest.mark.parametrize(
    "model, frequency, clock, message",
    [
        (0x7100, 100.0, "10MHz", "from 152.5878906 to 5000000 Hz on model 0x7100 with counter clock 10MHz"),
        (0x7100, 2e6, "3MHz", "from 45.77846276 to 750000 Hz on model 0x7100 with counter clock 3MHz"),
        (0x9054, 10.0, "10MHz", "from 19.53154803 to 1280000 Hz on model 0x9054"),
    ],
)
def test_a_counter_that_would_wrap_is_refused(emulate, model, frequency, clock, message):
    emulator = emulate(model)
    with velk.open() as board:
        emulator.ctl("mark")
        with pytest.raises(ValueError, match=message):
            board.set_heartbeat(frequency, clock=clock)
    assert emulator.requests_logged()[:1] != ["heartbeat"]


@pytest.mark.parametrize("name, kind", [("", ValueError), ("..", ValueError), ("a/b", ValueError), (7, TypeError)])
def test_device_names_that_lead_elsewhere_are_refused(emulator, name, kind):
    with pytest.raises(kind):
        velk.open(name)


def test_a_closed_board_refuses_calls(board):
    board.close()
    with pytest.raises(ValueError, match="Board.time: the board is closed"):
        board.time()
