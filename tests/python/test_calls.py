"""Every library call's main path, its effect seen on the emulated board."""

from __future__ import annotations

import datetime as dt

import pytest

import velk
from conftest import NAME

UTC = dt.timezone.utc


def test_open_lists_and_closes(emulate):
    emulator = emulate(0x7100)
    assert velk.boards() == [NAME]
    with velk.open() as board:
        assert board.model == 0x7100 and not board.closed
        assert repr(board) == "<velk.Board 'VELKpci0' model 0x7100>"
    assert board.closed
    board.close()  # again: nothing to do
    emulator.ctl("mark")
    velk.open().close()
    assert emulator.requests_logged() == ["open", "close"]


def test_time_date_year_and_utc(emulator, board):
    emulator.ctl("stall")
    emulator.ctl("year", "2024")
    emulator.ctl("time", "366", "23:59:58.250000")
    t = board.time()
    assert (t.day_of_year, t.hours, t.minutes, t.seconds) == (366, 23, 59, 58.25)
    assert board.date() == dt.date(2024, 12, 31)
    assert board.year == 2024
    assert board.utc() == dt.datetime(2024, 12, 31, 23, 59, 58, 250000, tzinfo=UTC)
    assert t.utc(2024) == board.utc()
    assert t.timestamp(2024) == board.utc().timestamp()


@pytest.mark.parametrize("model", [0x9070, 0x7100])
def test_set_time_sends_time_and_year(emulate, model):
    emulator = emulate(model)
    with velk.open() as board:
        emulator.ctl("stall")
        emulator.ctl("mark")
        board.set_time(dt.datetime(2026, 3, 1, 12, 34, 56, tzinfo=UTC))
        expected = ["set-time"] if model == 0x7100 else ["set-time", "set-year"]
        assert emulator.requests_logged() == expected
        assert board.utc() == dt.datetime(2026, 3, 1, 12, 34, 56, tzinfo=UTC)
        # A time of year alone keeps the board's year (sent again on 0x7100).
        board.set_time_of_year(1, 0, 0, 5)
        assert board.utc() == dt.datetime(2026, 1, 1, 0, 0, 5, tzinfo=UTC)
        board.set_year(2030)
        assert board.year == 2030


def test_set_time_now_takes_the_next_whole_second(board, emulator):
    board.set_time()
    offset = board.utc().timestamp() - dt.datetime.now(UTC).timestamp()
    assert abs(offset) < 0.5


def test_synchronization(board, emulator):
    assert board.synchronized() is True
    board.synchronize(False)
    assert emulator.status()["mode"] == "freewheel"
    assert board.synchronized() is False
    board.synchronize(True)
    assert emulator.status()["mode"] == "synchronize"


@pytest.mark.parametrize(
    "model, call, arguments, programmed, status",
    [
        (0x9070, "set_heartbeat", (1000.0,), 1000.0, {"divider": "3000"}),
        (0x7100, "set_heartbeat", (1000.0,), 1000.0, {"divider": "55536", "clock-select": "0"}),
        (0x7100, "set_heartbeat", (300.0,), 10e6 / (65536 - 32202), {"divider": "32202"}),
    ],
)
def test_heartbeat_set_and_wait(emulate, model, call, arguments, programmed, status):
    emulator = emulate(model)
    with velk.open() as board:
        assert getattr(board, call)(*arguments) == pytest.approx(programmed)
        assert status.items() <= emulator.status().items()
        board.wait_heartbeat(2.0)


def test_heartbeat_kind_and_start(emulator, board):
    emulator.ctl("mark")
    board.set_heartbeat(50.0, kind="square", start="next")
    log = emulator.ctl("log").splitlines()[1]
    assert "input=00E7" in log  # start at the next cycle, square wave


def test_match_set_and_wait(emulator, board):
    now = board.time()
    seconds = now.seconds + 0.3
    minutes, seconds = (now.minutes + 1, seconds - 60) if seconds >= 60 else (now.minutes, seconds)
    board.set_match(now.day_of_year, now.hours, minutes, seconds)
    board.wait_match(3.0)
    board.set_match(now.day_of_year, now.hours, 59, 30.5, stop=True)
    state = emulator.status()
    day, clock = state["match"].split("/")
    assert [int(day), *map(int, clock.split(":"))] == [now.day_of_year, now.hours, 59, 30500000]
    assert state["match-type"] == "1"


def test_events_simulated_and_flushed(emulator, board):
    board.sim_event()
    event = board.wait_event(1.0)
    assert event.year is None and event.extra is None
    assert abs(event.utc().timestamp() - board.utc().timestamp()) < 1.0
    board.sim_event()
    board.sim_event()
    assert emulator.status()["fifo"] == "2"
    board.flush()
    assert emulator.status()["fifo"] == "0"


def test_events_carry_the_year_on_0x7100(emulate):
    emulator = emulate(0x7100)
    emulator.ctl("year", "2031")
    with velk.open() as board:
        board.sim_event()
        event = board.wait_event(1.0)
    assert event.year == 2031 and event.extra is not None
    assert event.utc().year == 2031


def test_position_and_satellites(emulator, board):
    emulator.ctl("latitude", "-33.8568")
    emulator.ctl("longitude", "151.2153")
    emulator.ctl("altitude", "58.5")
    emulator.ctl("satellites", "11", "3")
    p = board.position()
    assert (p.latitude.hemisphere, p.latitude.degrees) == ("S", 33)
    assert p.latitude.decimal_degrees == pytest.approx(-33.8568, abs=1e-4)
    assert (p.longitude.hemisphere, p.longitude.degrees) == ("E", 151)
    assert p.longitude.decimal_degrees == pytest.approx(151.2153, abs=1e-4)
    assert p.altitude_m == 58.5
    assert board.satellites() == velk.Satellites(tracked=11, extra=3)


def test_delay_oscillator_registers_and_versions(emulate):
    emulator = emulate(0x7100, "--driver", "2.11.0", "--firmware", "01 02 0A FF", "--fpga", "3 12")
    with velk.open() as board:
        board.set_delay_correction(-250)
        board.set_oscillator(3)
        board.poke(0x40, 0xDEADBEEF)
        assert board.peek(0x40) == 0xDEADBEEF
        assert board.versions() == velk.Versions(driver="2.11.0", fpga="03-12", firmware="01-02-0A-FF")
    state = emulator.status()
    assert (state["prop-delay"], state["oscillator"]) == ("-250", "3")


def test_versions_without_fpga(board):
    assert board.versions().fpga is None
