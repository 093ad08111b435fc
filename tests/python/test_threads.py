"""Threads sharing one Board.

These calls meet in the library at once (ctypes lets go of the GIL for each call), so they
need the library's socket transport to keep concurrent requests on one handle apart."""

from __future__ import annotations

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import velk

CALLS_PER_THREAD = 300


def wait_for_the_waiter(emulator) -> None:
    """Until the board holds the other thread's wait."""
    deadline = time.monotonic() + 10
    while emulator.status()["waiters"] != "1":
        assert time.monotonic() < deadline, "the other thread's wait never reached the board"
        time.sleep(0.005)


@pytest.mark.shared_handle
def test_threads_share_one_board(emulator, board):
    emulator.ctl("satellites", "7", "0")
    expected_year = board.year

    def work(kind: int) -> int:
        done = 0
        for _ in range(CALLS_PER_THREAD):
            if kind == 0:
                t = board.time()
                assert 1 <= t.day_of_year <= 366 and 0 <= t.seconds < 60
            elif kind == 1:
                assert board.year == expected_year
            elif kind == 2:
                assert board.satellites().tracked == 7
            else:
                assert board.synchronized() is True
            done += 1
        return done

    with ThreadPoolExecutor(8) as pool:
        assert sum(pool.map(work, [0, 1, 2, 3] * 2)) == 8 * CALLS_PER_THREAD


@pytest.mark.shared_handle
def test_a_wait_in_one_thread_while_others_call(emulator, board):
    got: list[velk.Event] = []
    waiter = threading.Thread(target=lambda: got.append(board.wait_event(5.0)))
    waiter.start()
    wait_for_the_waiter(emulator)
    for _ in range(50):
        board.time()
    board.sim_event()
    waiter.join(10)
    assert len(got) == 1


def test_close_waits_for_the_calls_of_other_threads(emulator, board):
    waiter_failed: list[BaseException] = []

    def wait() -> None:
        try:
            board.wait_event(0.5)
        except velk.TimedOutError as error:
            waiter_failed.append(error)

    waiter = threading.Thread(target=wait)
    waiter.start()
    wait_for_the_waiter(emulator)
    board.close()
    assert emulator.status()["waiters"] == "0"  # the wait was let finish first
    waiter.join(5)
    assert len(waiter_failed) == 1 and board.closed
