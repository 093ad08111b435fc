"""The VELK PCI timing board from Python, over the board library libvelk.so.1.

    >>> import velk
    >>> with velk.open("VELKpci0") as board:
    ...     print(board.time(), board.utc())

``velk.open(name)`` opens a board and gives a :class:`Board`, whose methods are the
library's 27 calls with Python names and types: seconds as float, times of year as small
frozen dataclasses (:class:`Time`, :class:`Event`) that give their full UTC instant as a
``datetime`` (``.utc()``), the date as a ``datetime.date``. ``velk.boards()`` lists the
boards present. Every status other than 0 raises a :class:`VelkError`:
:class:`NotSupportedError`, :class:`OutOfRangeError`, :class:`TimedOutError` (also a
``TimeoutError``) or :class:`DeviceError` (:class:`OpenError` for an open), with
``.status`` and ``.name``. Arguments of a wrong type raise TypeError, values that do not
fit the library's records ValueError, before anything is sent.

Boards are device nodes in /dev, or the emulated boards of velk-emulator in
``$VELK_DEVICE_DIR``. The library loaded is ``$VELK_LIBRARY`` when set (a build tree's
libvelk.so.1), else ``libvelk.so.1`` as installed. ``Board.drain`` needs numpy.
"""

from __future__ import annotations

from ._devices import boards, device_directory
from ._drain import EVENT_FIELDS
from .board import Board
from .errors import (
    DeviceError,
    NotSupportedError,
    OpenError,
    OutOfRangeError,
    Status,
    TimedOutError,
    VelkError,
)
from .records import Angle, Event, Position, Satellites, Time, Versions

__version__ = "1.0.0"

__all__ = [
    "Angle",
    "Board",
    "DeviceError",
    "EVENT_FIELDS",
    "Event",
    "NotSupportedError",
    "OpenError",
    "OutOfRangeError",
    "Position",
    "Satellites",
    "Status",
    "Time",
    "TimedOutError",
    "VelkError",
    "Versions",
    "boards",
    "device_directory",
    "open",
]


def open(name: str | None = None) -> Board:  # noqa: A001 - the name users expect
    """Opens the board ``name`` (VELK_open): by default $VELK_DEVICE, else "VELKpci0".

    Raises :class:`OpenError` (with ``.errno``) when the device cannot be opened.
    """
    return Board(name)
