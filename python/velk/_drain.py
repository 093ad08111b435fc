"""Taking the FIFO's events as they come: one by one, or into a numpy array."""

from __future__ import annotations

import time
from collections.abc import Iterator
from typing import TYPE_CHECKING, Any

from . import _arguments as arg
from .errors import TimedOutError
from .records import Event, _posix, nearest_year

if TYPE_CHECKING:
    import numpy

    from .board import Board

# A wait without a limit of its own is made of waits this long.
_OPEN_ENDED_WAIT_S = 3600.0

EVENT_FIELDS = [("utc", "f8"), ("day_of_year", "u2"), ("hours", "u1"), ("minutes", "u1"), ("seconds", "f8")]
"""The fields of :meth:`velk.Board.drain`'s array, as numpy dtype fields."""


def _limits(
    timeout: float | None, count: int | None, duration: float | None
) -> tuple[float | None, int | None, float | None]:
    """The limits checked, the duration turned into its deadline."""
    if timeout is not None:
        arg.timeout_ms(timeout)
    if count is not None:
        arg.whole(count, "count", 0, 2**63 - 1)
    if duration is not None:
        arg.timeout_ms(duration, "duration")
    return timeout, count, None if duration is None else time.monotonic() + duration


def events(board: Board, timeout: float | None, count: int | None, duration: float | None) -> Iterator[Event]:
    """The iterator of :meth:`velk.Board.events` (its arguments checked at once, not at the first event)."""
    timeout, count, deadline = _limits(timeout, count, duration)
    return _events(board, timeout, count, deadline)


def _events(board: Board, timeout: float | None, count: int | None, deadline: float | None) -> Iterator[Event]:
    taken = 0
    while count is None or taken < count:
        wait = _OPEN_ENDED_WAIT_S if timeout is None else timeout
        if deadline is not None:
            wait = min(wait, deadline - time.monotonic())
            if wait <= 0:
                return
        try:
            event = board.wait_event(wait)
        except TimedOutError:
            if timeout is None and (deadline is None or time.monotonic() < deadline):
                continue
            return
        yield event
        taken += 1


def _numpy() -> Any:
    try:
        import numpy
    except ImportError:
        raise ImportError(
            "Board.drain needs numpy (Debian: python3-numpy); Board.events gives the same events without it"
        ) from None
    return numpy


def drain(board: Board, timeout: float | None, count: int | None, duration: float | None) -> numpy.ndarray:
    """The array of :meth:`velk.Board.drain`."""
    np = _numpy()
    rows = []
    years: dict[int, int] = {}
    now = time.time()
    for e in events(board, timeout, count, duration):
        year = e.year or years.get(e.day_of_year) or years.setdefault(e.day_of_year, nearest_year(e.day_of_year, now))
        utc = _posix(e.day_of_year, e.hours, e.minutes, e.seconds, year)
        rows.append((utc, e.day_of_year, e.hours, e.minutes, e.seconds))
    return np.array(rows, dtype=EVENT_FIELDS)
