"""The library's statuses, and the exceptions a status other than 0 raises."""

from __future__ import annotations

import enum


class Status(enum.IntEnum):
    """A status of the board library (velk_api.h): 0 is success, every other one raises."""

    SUCCESS = 0
    OPEN_FAILED = 1
    NO_MEMORY = 2
    CLOSE_FAILED = 3
    NO_HANDLE = 4
    NOT_SUPPORTED = 5
    BAD_VALUE = 6
    BAD_YEAR = 7
    BAD_DAY = 8
    BAD_HOUR = 9
    BAD_MINUTE = 10
    BAD_SECOND = 11
    BAD_CORRECTION = 12
    NOT_READY = 13
    REQUEST_FAILED = 14
    BUSY = 15


_MEANINGS = {
    Status.OPEN_FAILED: "the device could not be opened",
    Status.NO_MEMORY: "no memory for the board handle",
    Status.CLOSE_FAILED: "closing the device failed",
    Status.NO_HANDLE: "no board handle",
    Status.NOT_SUPPORTED: "not available on this board model",
    Status.BAD_VALUE: "value out of range",
    Status.BAD_YEAR: "year out of range",
    Status.BAD_DAY: "day out of range",
    Status.BAD_HOUR: "hours out of range",
    Status.BAD_MINUTE: "minutes out of range",
    Status.BAD_SECOND: "seconds out of range",
    Status.BAD_CORRECTION: "correction out of range",
    Status.NOT_READY: "not ready, or the time-out expired",
    Status.REQUEST_FAILED: "the request failed",
    Status.BUSY: "the board is busy",
}


class VelkError(Exception):
    """A board call that returned a status other than 0.

    ``status`` is the library's number, ``name`` its name (``"BAD_YEAR"``) and ``call`` the
    method and C function that returned it (``"Board.set_year (VELK_setYear)"``).
    """

    def __init__(self, status: int, call: str, detail: str | None = None) -> None:
        self.status = status
        self.name = Status(status).name if status in Status._value2member_map_ else "UNKNOWN"
        self.call = call
        meaning = _MEANINGS.get(status, "unexpected status")  # type: ignore[call-overload]
        super().__init__(f"{call}: {detail or meaning} (status {status}: {self.name})")


class NotSupportedError(VelkError):
    """The board's model has no such function (status 5)."""


class OutOfRangeError(VelkError):
    """The library or the board refused a value as out of range (statuses 6 to 12)."""


class TimedOutError(VelkError, TimeoutError):
    """A wait whose time-out expired, or a board not ready (status 13)."""


class DeviceError(VelkError):
    """The device could not be opened or closed, a request failed or the board is busy or gone."""


class OpenError(DeviceError):
    """The device could not be opened; ``errno`` tells why when the library said (else 0)."""

    def __init__(self, status: int, call: str, detail: str | None = None, errno: int = 0) -> None:
        super().__init__(status, call, detail)
        self.errno = errno


def error_class(status: int) -> type[VelkError]:
    """The exception for a status other than 0."""
    if status == Status.NOT_SUPPORTED:
        return NotSupportedError
    if Status.BAD_VALUE <= status <= Status.BAD_CORRECTION:
        return OutOfRangeError
    if status == Status.NOT_READY:
        return TimedOutError
    if status == Status.OPEN_FAILED:
        return OpenError
    return DeviceError


def check(status: int, call: str, detail: str | None = None) -> None:
    """Raises the status's exception unless it is 0."""
    if status != 0:
        raise error_class(status)(status, call, detail)
