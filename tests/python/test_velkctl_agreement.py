"""The dataclasses tell what velkctl --json tells for the same board."""

from __future__ import annotations

import dataclasses

import pytest

import velk


def split_instant(shown: dict) -> tuple[dict, str, int]:
    """velkctl's time fields, and the UTC instant it adds to them (ISO 8601, ns since the epoch)."""
    fields = dict(shown)
    fields.pop("year_from")
    return fields, fields.pop("utc"), fields.pop("unix_ns")


def iso(instant) -> str:
    return instant.strftime("%Y-%m-%dT%H:%M:%S.%fZ")


@pytest.mark.parametrize("model", [0x9070, 0x7100, 0x9051])
def test_readings_match_velkctl_status(emulate, model):
    emulator = emulate(model, "--latitude", "-33.8568", "--longitude", "-70.6483", "--altitude", "520.5")
    emulator.ctl("satellites", "9", "0")
    emulator.ctl("stall")  # both read the same time
    status = emulator.velkctl("status")
    with velk.open() as board:
        time = board.time()
        shown, utc, unix_ns = split_instant(status["time"])
        assert {f.name: getattr(time, f.name) for f in dataclasses.fields(time) if f.name != "extra"} == shown
        date = board.date()
        assert (iso(time.utc(date.year)), round(time.timestamp(date.year) * 1e6)) == (utc, unix_ns // 1000)
        assert {"year": date.year, "month": date.month, "day": date.day} == status["date"]
        assert board.synchronized() is status["synchronized"]
        assert f"0x{board.model:04X}" == status["model"]
        versions = board.versions()
        assert dataclasses.asdict(versions) == {key: status[key] for key in ("driver", "fpga", "firmware")}
        if status.get("position", True) is None:
            with pytest.raises(velk.NotSupportedError):
                board.position()
            return
        position = board.position()
        for angle, shown in ((position.latitude, status["latitude"]), (position.longitude, status["longitude"])):
            fields = dataclasses.asdict(angle)
            fields["decimal_deg"] = fields.pop("decimal_degrees")
            assert fields == shown
        assert position.altitude_m == status["altitude_m"]
        assert board.satellites().tracked == status["satellites"]


def test_events_match_velkctl_events(emulator, board):
    emulator.ctl("stall")
    board.sim_event()
    shown = emulator.velkctl("events", "wait", "--timeout", "1")
    board.sim_event()
    event = board.wait_event(1.0)
    fields = dataclasses.asdict(event)
    assert (fields.pop("year"), fields.pop("extra")) == (None, None)
    shown, utc, _ = split_instant(shown)
    assert fields == shown
    assert iso(event.utc(board.date().year)) == utc


def test_list_matches_velkctl_list(emulator):
    listed = emulator.velkctl("list")
    assert velk.boards() == [b["name"] for b in listed["boards"]]
    assert velk.device_directory() == listed["device_dir"]
