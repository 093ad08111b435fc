#!/usr/bin/python3
"""The Python package against an emulated board: Board.time()'s round trip beside the C
call on the same board (and beside the same call made through cffi, when it is installed,
which is how ctypes was chosen), and Board.drain() at 10,000 events a second for 10 s.

    bench/python_bench.py BUILD_DIR
"""

from __future__ import annotations

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
NAME = "VELKpci0"
CALLS_PER_BLOCK = 3000
BLOCKS = 5
EVENT_RATE_HZ = 10000
DRAIN_S = 10.0


def control(directory: Path, emulator: Path, *command: str) -> str:
    command_line = [emulator, "ctl", "--dir", directory, NAME, *command]
    done = subprocess.run(command_line, capture_output=True, text=True, check=True)
    return done.stdout.strip()


def board_state(directory: Path, emulator: Path) -> dict[str, str]:
    return dict(item.split("=", 1) for item in control(directory, emulator, "status").split()[1:])


def median_call_us(call, count: int) -> float:
    clock = time.perf_counter
    samples = []
    for _ in range(count):
        start = clock()
        call()
        samples.append(clock() - start)
    return statistics.median(samples) * 1e6


def cffi_time_call(library: str, handle):
    """VELK_getTime through cffi's ABI mode (nothing compiled), with Board's guard of the
    handle as the ctypes call has it; None without cffi."""
    try:
        import cffi
    except ImportError:
        return None
    ffi = cffi.FFI()
    ffi.cdef(
        """typedef struct { void *device; uint16_t model; } VelkBoard;
        typedef struct { double secsDouble; uint8_t seconds, minutes, hours; uint16_t days, year, extra; } VelkTime;
        uint8_t VELK_open(VelkBoard **board, const char *name);
        uint8_t VELK_getTime(VelkBoard *board, VelkTime *time);"""
    )
    lib = ffi.dlopen(library)
    opened = ffi.new("VelkBoard **")
    if lib.VELK_open(opened, NAME.encode()) != 0:
        raise RuntimeError("cffi: cannot open the board")
    board, t = opened[0], ffi.new("VelkTime *")
    get_time = lib.VELK_getTime

    def call() -> None:
        handle.enter("time")
        get_time(board, t)
        handle.leave()
        (t.days, t.hours, t.minutes, t.secsDouble)

    return call


def ctypes_time_call(board):
    """VELK_getTime through ctypes as Board.time() makes it, without the record it returns."""
    import ctypes

    from velk import _library

    lib, handle, t = _library.lib(), board._handle, _library.VelkTime()

    def call() -> None:
        lib.VELK_getTime(handle.enter("time"), ctypes.byref(t))
        handle.leave()
        (t.days, t.hours, t.minutes, t.secsDouble)

    return call


def round_trips(build: Path, board) -> None:
    loop = build / "bench" / "velk_time_call_loop"
    cffi_call = cffi_time_call(os.environ["VELK_LIBRARY"], board._handle)
    ctypes_call = ctypes_time_call(board)
    c_us, py_us, cffi_us, ctypes_us = [], [], [], []
    # Alternating blocks, so that the machine's drift falls on both alike.
    for _ in range(BLOCKS):
        done = subprocess.run([loop, NAME, str(CALLS_PER_BLOCK)], capture_output=True, text=True, check=True)
        c_us.append(float(done.stdout))
        py_us.append(median_call_us(board.time, CALLS_PER_BLOCK))
        ctypes_us.append(median_call_us(ctypes_call, CALLS_PER_BLOCK))
        if cffi_call:
            cffi_us.append(median_call_us(cffi_call, CALLS_PER_BLOCK))
    c, py = statistics.median(c_us), statistics.median(py_us)
    blocks = lambda values: ", ".join(f"{v:.1f}" for v in values)  # noqa: E731
    print(f"  VELK_getTime from C, median round trip:        {c:8.1f} us  (blocks {blocks(c_us)})")
    print(f"  Board.time() (ctypes), median round trip:      {py:8.1f} us  (blocks {blocks(py_us)})")
    print(f"  the call through ctypes alone, no record:      {statistics.median(ctypes_us):8.1f} us")
    if cffi_us:
        print(f"  the call through cffi (ABI mode), no record:   {statistics.median(cffi_us):8.1f} us")
    print(f"  ratio Board.time() / C call: {py / c:.2f}   goal <= 1.30")


def drain(directory: Path, emulator: Path, board) -> None:
    board.flush()
    before = int(board_state(directory, emulator)["overflows"])
    control(directory, emulator, "event-rate", str(EVENT_RATE_HZ))
    cpu, wall = time.process_time(), time.monotonic()
    events = board.drain(timeout=1.0, duration=DRAIN_S)
    cpu, wall = time.process_time() - cpu, time.monotonic() - wall
    control(directory, emulator, "event-rate", "0")
    state = board_state(directory, emulator)
    overflows = int(state["overflows"]) - before
    spacing = (events["utc"][-1] - events["utc"][0]) / max(1, len(events) - 1) if len(events) > 1 else 0.0
    print(f"  drain at {EVENT_RATE_HZ} events/s for {DRAIN_S:g} s: {len(events)} events in {wall:.2f} s"
          f" ({len(events) / wall:.0f}/s, mean spacing {spacing * 1e6:.1f} us), left in the FIFO {state['fifo']}")
    print(f"  Python's CPU during the drain: {100 * cpu / wall:.0f}% of one core")
    print(f"  events taken: {len(events)}   goal >= {int(EVENT_RATE_HZ * DRAIN_S * 0.99)}")
    print(f"  board FIFO overflows during the drain: {overflows}   goal: 0")


def main() -> int:
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} BUILD_DIR", file=sys.stderr)
        return 2
    build = Path(sys.argv[1]).resolve()
    emulator = build / "emulator" / "velk-emulator"
    os.environ["VELK_LIBRARY"] = str(build / "library" / "libvelk.so.1")
    sys.path.insert(0, str(SOURCE / "python"))
    import velk

    with tempfile.TemporaryDirectory(prefix="velk-python-bench-") as scratch:
        directory = Path(scratch)
        os.environ["VELK_DEVICE_DIR"] = scratch
        server = subprocess.Popen([emulator, "--dir", directory, NAME], stdout=subprocess.DEVNULL)
        try:
            while not (directory / f"{NAME}.control").exists():
                time.sleep(0.01)
            with velk.open(NAME) as board:
                print(f"Python {sys.version.split()[0]}, velk {velk.__version__}, board model 0x{board.model:04X}")
                round_trips(build, board)
                drain(directory, emulator, board)
        finally:
            server.terminate()
            server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
