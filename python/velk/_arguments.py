"""Python-side checks of arguments: a wrong type raises TypeError, a value the C record
cannot hold raises ValueError, before anything reaches the board. Ranges the library
itself checks (a day above 366, a year outside 1990..2999) are left to it, so that its
status reaches the caller as the OutOfRangeError it is."""

from __future__ import annotations

import math
import numbers
import operator

UINT32_MAX = 0xFFFFFFFF


def whole(value: object, what: str, lowest: int, highest: int) -> int:
    """``value`` as an int from ``lowest`` to ``highest``."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{what} must be a whole number (int), not {type(value).__name__}")
    number = operator.index(value)
    if not lowest <= number <= highest:
        raise ValueError(f"{what} must be from {lowest} to {highest}, not {number}")
    return number


def real(value: object, what: str) -> float:
    """``value`` as a finite float."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number (float), not {type(value).__name__}")
    number = float(value)
    if not math.isfinite(number):
        raise ValueError(f"{what} must be finite, not {number}")
    return number


def timeout_ms(seconds: object, what: str = "timeout") -> int:
    """A time-out in seconds as the whole milliseconds of the library's 32-bit field."""
    ms = round(real(seconds, what) * 1000.0)
    if not 0 <= ms <= UINT32_MAX:
        raise ValueError(f"{what} must be from 0 to {UINT32_MAX / 1000:g} seconds, not {seconds}")
    return ms


def choice(value: object, what: str, allowed: tuple[str, ...]) -> str:
    """One of the ``allowed`` strings."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, one of {', '.join(allowed)}; not {type(value).__name__}")
    if value not in allowed:
        raise ValueError(f"{what} must be one of {', '.join(allowed)}, not {value!r}")
    return value


def device_name(name: object) -> bytes:
    """A device name the library can open: one plain file name in the device directory."""
    if not isinstance(name, str):
        raise TypeError(f"the device name must be a str, not {type(name).__name__}")
    if name in ("", ".", "..") or "/" in name or "\0" in name:
        raise ValueError(f"the device name must be one plain file name, not {name!r}")
    return name.encode()
