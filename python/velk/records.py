"""What the board tells, as small frozen dataclasses."""

from __future__ import annotations

import calendar
import datetime as _dt
from dataclasses import dataclass

_UTC = _dt.timezone.utc
_SECONDS_PER_DAY = 86400
_EPOCH = _dt.datetime(1970, 1, 1, tzinfo=_UTC)


def year_start(year: int) -> int:
    """POSIX seconds of 1 January 00:00 UTC of ``year``."""
    return calendar.timegm((year, 1, 1, 0, 0, 0))


def nearest_year(day_of_year: int, now: float) -> int:
    """The year that puts ``day_of_year`` nearest to ``now`` (POSIX seconds): the host's
    year, or the one before or after across New Year."""
    year = _dt.datetime.fromtimestamp(now, _UTC).year
    candidates = (year - 1, year, year + 1)
    return min(candidates, key=lambda y: abs(year_start(y) + (day_of_year - 1) * _SECONDS_PER_DAY - now))


def _posix(day_of_year: int, hours: int, minutes: int, seconds: float, year: int) -> float:
    """POSIX seconds of a time of year."""
    return year_start(year) + (day_of_year - 1) * _SECONDS_PER_DAY + hours * 3600 + minutes * 60 + seconds


@dataclass(frozen=True)
class _TimeOfYear:
    day_of_year: int
    """Day of the year: 1 January is day 1."""
    hours: int
    minutes: int
    seconds: float
    """Seconds within the minute, with their fraction (to the microsecond)."""

    def _year(self, year: int | None) -> int:
        if year is not None:
            return year
        told: int | None = getattr(self, "year", None)
        return told or nearest_year(self.day_of_year, _dt.datetime.now(_UTC).timestamp())

    def timestamp(self, year: int | None = None) -> float:
        """POSIX seconds (UTC) of this time in ``year``: by default the board's own year when
        it told one, else the year around the host's clock that puts it nearest to now."""
        return _posix(self.day_of_year, self.hours, self.minutes, self.seconds, self._year(year))

    def utc(self, year: int | None = None) -> _dt.datetime:
        """The full UTC instant as an aware ``datetime``, to the microsecond (the year as for
        :meth:`timestamp`)."""
        minute = _posix(self.day_of_year, self.hours, self.minutes, 0, self._year(year))
        return _EPOCH + _dt.timedelta(seconds=minute, microseconds=round(self.seconds * 1e6))


@dataclass(frozen=True)
class Time(_TimeOfYear):
    """The board's time of year (``Board.time()``): day, hours, minutes, seconds with their
    fraction, and ``extra``, the two last bytes of the board's reply."""

    extra: int = 0


@dataclass(frozen=True)
class Event(_TimeOfYear):
    """A time tag taken from the board's FIFO. ``year`` and ``extra`` are told by models
    0x7000 and 0x7100 only, else ``None``."""

    year: int | None = None
    extra: tuple[int, int] | None = None


@dataclass(frozen=True)
class Angle:
    """A latitude or longitude: whole degrees, minutes, hemisphere (N, S, E or W) and the
    signed decimal degrees (negative south and west)."""

    degrees: int
    minutes: float
    hemisphere: str
    decimal_degrees: float


@dataclass(frozen=True)
class Position:
    """Where the board's satellite receiver is."""

    latitude: Angle
    longitude: Angle
    altitude_m: float


@dataclass(frozen=True)
class Satellites:
    """The satellites the board's receiver tracks, and the extra byte of its reply."""

    tracked: int
    extra: int


@dataclass(frozen=True)
class Versions:
    """The driver's version text, the FPGA's ("MM-mm"; ``None`` on models without one) and
    the firmware's four bytes as "XX-XX-XX-XX"."""

    driver: str
    fpga: str | None
    firmware: str
