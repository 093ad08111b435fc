"""Fixtures of the Python package's tests: emulated boards run by velk-emulator in a
directory of the test's own, their control socket, and velkctl on the same board.

ctest gives the paths: VELK_EMULATOR, VELKCTL, VELK_LIBRARY (the build tree's
libvelk.so.1) and PYTHONPATH (the package's source folder)."""

from __future__ import annotations

import json
import os
import socket
import subprocess
import time
from collections.abc import Iterator
from pathlib import Path

import pytest

import velk

EMULATOR = os.environ.get("VELK_EMULATOR", "velk-emulator")
VELKCTL = os.environ.get("VELKCTL", "velkctl")
NAME = "VELKpci0"
START_TIMEOUT_S = 10


class Emulator:
    """One velk-emulator process serving the board NAME in `directory`."""

    def __init__(self, directory: Path, model: int, options: list[str]) -> None:
        self.directory = directory
        self.model = model
        self.socket = directory / NAME
        self.process = subprocess.Popen(
            [EMULATOR, "--dir", str(directory), "--model", f"0x{model:04X}", *options, NAME],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )
        deadline = time.monotonic() + START_TIMEOUT_S
        while not (directory / f"{NAME}.control").exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"velk-emulator did not start: {self.process.stderr.read().decode()}")
            time.sleep(0.01)

    def ctl(self, *command: str) -> str:
        """One control command; its answer, which must be "ok ..." (with the lines it announces)."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(str(self.directory / f"{NAME}.control"))
            s.sendall((" ".join(command) + "\n").encode())
            reader = s.makefile("r")
            answer = reader.readline()
            assert answer.startswith("ok"), f"{command}: {answer}"
            if answer.startswith("ok lines="):
                lines = int(answer.split()[1].split("=")[1])
                answer += "".join(reader.readline() for _ in range(lines))
            return answer.strip()

    def status(self) -> dict[str, str]:
        """The board's state from the status line: key=value."""
        return dict(item.split("=", 1) for item in self.ctl("status").split()[1:])

    def requests_logged(self) -> list[str]:
        """The names of the requests since the last mark."""
        return [line.split()[2].removeprefix("name=") for line in self.ctl("log").splitlines()[1:]]

    def velkctl(self, *arguments: str) -> object:
        """velkctl --json ARGUMENTS on this board: its document."""
        done = subprocess.run(
            [VELKCTL, "--json", "-d", NAME, *arguments],
            capture_output=True,
            text=True,
            timeout=60,
            env={**os.environ, "VELK_DEVICE_DIR": str(self.directory)},
            check=True,
        )
        return json.loads(done.stdout)

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@pytest.fixture
def emulate(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> Iterator[object]:
    """emulate(model=0x9070, *options): starts a board and points the library at it."""
    started: list[Emulator] = []

    def start(model: int = 0x9070, *options: str) -> Emulator:
        directory = tmp_path / f"boards{len(started)}"
        directory.mkdir()
        emulator = Emulator(directory, model, list(options))
        started.append(emulator)
        monkeypatch.setenv("VELK_DEVICE_DIR", str(directory))
        return emulator

    yield start
    for emulator in started:
        emulator.stop()


@pytest.fixture
def emulator(emulate: object) -> Emulator:
    """A board of the default model, 0x9070 (with a satellite receiver)."""
    return emulate()  # type: ignore[operator]


@pytest.fixture
def board(emulator: Emulator) -> Iterator[velk.Board]:
    """The open default board."""
    with velk.open(NAME) as b:
        yield b
