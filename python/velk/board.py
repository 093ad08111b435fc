"""One open timing board: every call of the library as a method with Python names and types."""

from __future__ import annotations

import ctypes
import datetime as _dt
import os
import time as _time
import weakref
from collections.abc import Iterator
from types import TracebackType
from typing import TYPE_CHECKING, Literal

from . import _arguments as arg
from . import _drain, _library
from ._handle import Handle, open_quietly
from .errors import NotSupportedError, OpenError, Status, check
from .records import Angle, Event, Position, Satellites, Time, Versions

if TYPE_CHECKING:
    import numpy

# Models 0x7000 and 0x7100 count the heartbeat with a selectable clock, take the year in
# the set-time request and tell it with each event.
SELECTABLE_CLOCK_MODELS = (0x7000, 0x7100)
HEARTBEAT_CLOCKS_HZ = {"10MHz": 10e6, "3MHz": 3e6, "1MHz": 1e6, "1kHz": 1e3}
_COUNTER_SPAN = 65536.0
_DIVIDED_MODEL, _DIVIDED_CLOCK_HZ = 0x9054, 1280000.0
# A wait for events is made of waits this long at most, so that Ctrl-C is taken soon.
EVENT_WAIT_SLICE_MS = 1000

HeartbeatKind = Literal["pulse", "square"]
HeartbeatStart = Literal["now", "next"]
HeartbeatClock = Literal["10MHz", "3MHz", "1MHz", "1kHz"]


def default_device() -> str:
    """$VELK_DEVICE, else "VELKpci0", as for velkctl."""
    return os.environ.get("VELK_DEVICE") or "VELKpci0"


def _printable(raw: bytes) -> str:
    """Text up to its end or its NUL, anything unprintable shown as \\xNN."""
    text = raw.split(b"\0", 1)[0]
    return "".join(chr(c) if 0x20 <= c < 0x7F else f"\\x{c:02X}" for c in text)


def _angle(position: _library.VelkPosition, latitude: bool) -> Angle:
    negative = position.degrees >= 180
    degrees = position.degrees - 180 if negative else position.degrees
    minutes = round(position.minutes, 4)
    hemisphere = ("S" if negative else "N") if latitude else ("W" if negative else "E")
    decimal = round(degrees + minutes / 60.0, 7)
    return Angle(degrees, minutes, hemisphere, -decimal if negative else decimal)


def _close_handle(handle: Handle) -> None:
    handle.close()


class Board:
    """An open timing board (``velk.open()``); a context manager that closes it.

    Every method makes the library call(s) its docstring names and raises a
    :class:`velk.VelkError` subclass on a status other than 0. Threads may share one
    Board: :meth:`close` waits for the calls of other threads to return first.
    """

    def __init__(self, name: str | None = None) -> None:
        """Opens the board ``name`` (VELK_open), as :func:`velk.open` does."""
        self.name = default_device() if name is None else name
        encoded = arg.device_name(self.name)
        status, pointer, errno = open_quietly(encoded)
        if status != 0:
            where = os.path.join(os.environ.get("VELK_DEVICE_DIR") or "/dev", self.name)
            detail = f"cannot open {self.name} ({where})" + (f": {os.strerror(errno)}" if errno else "")
            call = "velk.open (VELK_open)"
            if status == Status.OPEN_FAILED:
                raise OpenError(status, call, detail, errno)
            check(status, call, detail)
        self.model: int = pointer.contents.model
        """The board's model code, such as 0x9070."""
        self._lib = _library.lib()
        self._handle = Handle(pointer)
        self._finalizer = weakref.finalize(self, _close_handle, self._handle)

    # --- life ----------------------------------------------------------------

    def close(self) -> None:
        """Closes the board (VELK_close) once other threads' calls on it have returned.
        A board already closed, or whose device is gone, closes without error."""
        check(self._handle.close(), "Board.close (VELK_close)")
        self._finalizer.detach()

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` has closed the board."""
        return self._handle.closed

    def __enter__(self) -> Board:
        return self

    def __exit__(
        self, kind: type[BaseException] | None, value: BaseException | None, traceback: TracebackType | None
    ) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"model 0x{self.model:04X}"
        return f"<velk.Board {self.name!r} {state}>"

    def _call(self, method: str, function: str, *args: object, detail: str | None = None) -> None:
        """One library call with the handle, raising on a status other than 0."""
        board = self._handle.enter(f"Board.{method}")
        try:
            status = getattr(self._lib, function)(board, *args)
        finally:
            self._handle.leave()
        if status:
            check(status, f"Board.{method} ({function})", detail)

    @property
    def _selectable(self) -> bool:
        return self.model in SELECTABLE_CLOCK_MODELS

    # --- time, date, year ----------------------------------------------------

    def time(self) -> Time:
        """The board's time of year (VELK_getTime)."""
        t = _library.VelkTime()
        board = self._handle.enter("Board.time")
        try:
            status = self._lib.VELK_getTime(board, ctypes.byref(t))
        finally:
            self._handle.leave()
        if status:
            check(status, "Board.time (VELK_getTime)")
        return Time(t.days, t.hours, t.minutes, t.secsDouble, t.extra)

    def date(self) -> _dt.date:
        """The board's calendar date (VELK_getDate)."""
        d = _library.VelkDate()
        self._call("date", "VELK_getDate", ctypes.byref(d))
        try:
            return _dt.date(d.year, d.month, d.day)
        except ValueError:
            raise ValueError(f"Board.date: the board told an impossible date {d.year}-{d.month}-{d.day}") from None

    @property
    def year(self) -> int:
        """The board's year, from its date (VELK_getDate)."""
        return self.date().year

    def set_year(self, year: int) -> None:
        """Sets the board's year, 1990 to 2999 (VELK_setYear)."""
        y = arg.whole(year, "year", 0, 0xFFFF)
        block = (ctypes.c_uint8 * 4)(y & 0xFF, y >> 8, 0, 0)
        self._call("set_year", "VELK_setYear", block)

    def utc(self) -> _dt.datetime:
        """The board's full UTC instant: its time of year in the year of its date
        (VELK_getTime and VELK_getDate; read again should midnight fall between them)."""
        date = self.date()
        now = self.time()
        if date.timetuple().tm_yday != now.day_of_year:
            date = self.date()
        return now.utc(date.year)

    def set_time(self, when: _dt.datetime | None = None) -> None:
        """Sets the board's time and year to ``when``, an aware datetime in whole seconds.

        Without ``when``, the host's UTC time: the call waits for the next whole second
        and sends it as it begins. Models 0x7000 and 0x7100 take the year with the time
        (VELK_setTime), the others in a set-year request after it (VELK_setYear).
        """
        if when is None:
            now = _time.time()
            second = int(now) + 1
            _time.sleep(max(0.0, second - _time.time()))
            when = _dt.datetime.fromtimestamp(second, _dt.timezone.utc)
        if not isinstance(when, _dt.datetime):
            raise TypeError(f"when must be a datetime, not {type(when).__name__}")
        if when.tzinfo is None or when.utcoffset() is None:
            raise ValueError("when must be an aware datetime (tzinfo=datetime.timezone.utc, for one)")
        if when.microsecond:
            raise ValueError("the board is set in whole seconds: give when.replace(microsecond=0)")
        utc = when.astimezone(_dt.timezone.utc)
        self.set_time_of_year(utc.timetuple().tm_yday, utc.hour, utc.minute, utc.second, year=utc.year)

    def set_time_of_year(
        self, day_of_year: int, hours: int, minutes: int, seconds: int, *, year: int | None = None
    ) -> None:
        """Sets the day of year, hours, minutes and whole seconds (VELK_setTime).

        Models 0x7000 and 0x7100 take the year in the same request: ``year``, else the
        board's own (VELK_getDate). On the others a ``year`` is sent after the time
        (VELK_setYear).
        """
        t = _library.VelkTime()
        t.days = arg.whole(day_of_year, "day_of_year", 0, 0xFFFF)
        t.hours = arg.whole(hours, "hours", 0, 0xFF)
        t.minutes = arg.whole(minutes, "minutes", 0, 0xFF)
        t.seconds = arg.whole(seconds, "seconds", 0, 0xFF)
        t.secsDouble = t.seconds
        if year is not None:
            arg.whole(year, "year", 0, 0xFFFF)
        if self._selectable:
            t.year = self.year if year is None else year
        self._call("set_time_of_year", "VELK_setTime", ctypes.byref(t))
        if year is not None and not self._selectable:
            self.set_year(year)

    # --- synchronization -----------------------------------------------------

    def synchronized(self) -> bool:
        """Whether the board is synchronized to its reference (VELK_synchStatus)."""
        block = (ctypes.c_uint8 * 4)()
        self._call("synchronized", "VELK_synchStatus", block)
        return block[0] != 0

    def synchronize(self, on: bool = True) -> None:
        """Makes the board follow its reference (True) or run free (False) (VELK_synchControl)."""
        if not isinstance(on, bool):
            raise TypeError(f"on must be True or False, not {type(on).__name__}")
        block = (ctypes.c_uint8 * 4)(1 if on else 0, 0, 0, 0)
        self._call("synchronize", "VELK_synchControl", block)

    def set_delay_correction(self, microseconds: int) -> None:
        """Sets the propagation delay correction (VELK_setPropDelayCorr): -999 to 999 µs on
        models 0x7000 and 0x7100, -1000 to 8999 on the others."""
        value = ctypes.c_int32(arg.whole(microseconds, "microseconds", -(2**31), 2**31 - 1))
        self._call("set_delay_correction", "VELK_setPropDelayCorr", ctypes.byref(value))

    def set_oscillator(self, setting: int) -> None:
        """Sets the oscillator, 0 to 4, on models 0x7000 and 0x7100 (VELK_setOscillator)."""
        block = (ctypes.c_uint8 * 4)(arg.whole(setting, "setting", 0, 0xFF), 0, 0, 0)
        self._call("set_oscillator", "VELK_setOscillator", block)

    # --- heartbeat and match -------------------------------------------------

    def heartbeat_range(self, clock: HeartbeatClock = "10MHz") -> tuple[float, float] | None:
        """The lowest and highest heartbeat frequency of a counter that would wrap beyond them
        (models 0x7000, 0x7100 with ``clock``, and 0x9054); None where the library refuses
        what the counter cannot give."""
        if self._selectable:
            hz = HEARTBEAT_CLOCKS_HZ[arg.choice(clock, "clock", tuple(HEARTBEAT_CLOCKS_HZ))]
            fewest, most = (4, 65533) if clock == "3MHz" else (2, _COUNTER_SPAN)
            return hz / most, hz / fewest
        if self.model == _DIVIDED_MODEL:
            return _DIVIDED_CLOCK_HZ / 65535.0, _DIVIDED_CLOCK_HZ
        return None

    def set_heartbeat(
        self,
        frequency: float,
        *,
        kind: HeartbeatKind = "pulse",
        start: HeartbeatStart = "now",
        clock: HeartbeatClock = "10MHz",
    ) -> float:
        """Programs the heartbeat at ``frequency`` hertz (VELK_setHeartbeat) and returns the
        frequency the board's divider gives.

        ``kind`` (pulse or square) and ``start`` (now or at the next cycle) apply to the
        models other than 0x7000 and 0x7100, which count with ``clock`` instead. A
        frequency that a wrapping counter would turn into another one (see
        :meth:`heartbeat_range`) raises ValueError.
        """
        hz = arg.real(frequency, "frequency")
        arg.choice(kind, "kind", ("pulse", "square"))
        arg.choice(start, "start", ("now", "next"))
        clock_select = list(HEARTBEAT_CLOCKS_HZ).index(arg.choice(clock, "clock", tuple(HEARTBEAT_CLOCKS_HZ)))
        limits = self.heartbeat_range(clock)
        if limits and not limits[0] <= hz <= limits[1]:
            raise ValueError(
                f"frequency must be from {limits[0]:.10g} to {limits[1]:.10g} Hz on model 0x{self.model:04X}"
                + (f" with counter clock {clock}" if self._selectable else "")
                + f", not {hz:g}"
            )
        h = _library.VelkHeartbeat()
        h.frequency = hz
        h.clockSelect = clock_select
        h.heartbeatType = 4 if self._selectable else (0xE7 if kind == "square" else 0xE5)
        h.startOption = 0 if self._selectable or start == "next" else 1
        self._call("set_heartbeat", "VELK_setHeartbeat", ctypes.byref(h))
        if not self._selectable:
            return hz
        counter = HEARTBEAT_CLOCKS_HZ[clock]
        return counter / (_COUNTER_SPAN - int(_COUNTER_SPAN - counter / hz))

    def wait_heartbeat(self, timeout: float = 10.0) -> None:
        """Waits up to ``timeout`` seconds for the next heartbeat (VELK_waitHeartbeat);
        TimedOutError when none came."""
        ms = ctypes.c_uint32(arg.timeout_ms(timeout))
        detail = self._none_within("heartbeat", timeout)
        self._call("wait_heartbeat", "VELK_waitHeartbeat", ctypes.byref(ms), detail=detail)

    def set_match(self, day_of_year: int, hours: int, minutes: int, seconds: float, *, stop: bool = False) -> None:
        """Programs the match at that time of year, seconds to the microsecond: a start
        match, or with ``stop`` a stop match (VELK_setMatchTime)."""
        m = _library.VelkMatch()
        m.days = arg.whole(day_of_year, "day_of_year", 0, 0xFFFF)
        m.hours = arg.whole(hours, "hours", 0, 0xFF)
        m.minutes = arg.whole(minutes, "minutes", 0, 0xFF)
        m.secsDouble = arg.real(seconds, "seconds")
        if not isinstance(stop, bool):
            raise TypeError(f"stop must be True or False, not {type(stop).__name__}")
        m.matchType = 1 if stop else 0
        self._call("set_match", "VELK_setMatchTime", ctypes.byref(m))

    def wait_match(self, timeout: float = 10.0) -> None:
        """Waits up to ``timeout`` seconds for the match (VELK_waitMatch); TimedOutError when
        it did not come."""
        ms = ctypes.c_uint32(arg.timeout_ms(timeout))
        self._call("wait_match", "VELK_waitMatch", ctypes.byref(ms), detail=self._none_within("match", timeout))

    @staticmethod
    def _none_within(what: str, timeout: float) -> str:
        return f"no {what} within {timeout:g} s"

    # --- time-tag events -----------------------------------------------------

    def wait_event(self, timeout: float = 10.0) -> Event:
        """Takes the oldest time tag from the FIFO, waiting up to ``timeout`` seconds for one
        (VELK_waitEvent, in waits of at most a second so that Ctrl-C is taken);
        TimedOutError when none came."""
        ms = arg.timeout_ms(timeout)
        event = _library.VelkEvent()
        deadline = _time.monotonic() + ms / 1000.0
        while True:
            event.timeout = min(ms, EVENT_WAIT_SLICE_MS)
            board = self._handle.enter("Board.wait_event")
            try:
                status = self._lib.VELK_waitEvent(board, ctypes.byref(event))
            finally:
                self._handle.leave()
            if status == 0:
                return self._event(event)
            ms = round((deadline - _time.monotonic()) * 1000)
            if status != Status.NOT_READY or ms <= 0:
                detail = self._none_within("event", timeout) if status == Status.NOT_READY else None
                check(status, "Board.wait_event (VELK_waitEvent)", detail)

    def _event(self, e: _library.VelkEvent) -> Event:
        if self._selectable:
            return Event(e.days, e.hours, e.minutes, e.secsDouble, e.year, (e.extra[0], e.extra[1]))
        return Event(e.days, e.hours, e.minutes, e.secsDouble)

    def events(
        self, timeout: float | None = 1.0, count: int | None = None, duration: float | None = None
    ) -> Iterator[Event]:
        """The time tags of the FIFO as they come, until ``count`` were taken, ``duration``
        seconds passed, or none came within ``timeout`` seconds (None: no such limit). Each
        ending is quiet; other failures raise."""
        return _drain.events(self, timeout, count, duration)

    def drain(
        self, timeout: float | None = 1.0, count: int | None = None, duration: float | None = None
    ) -> numpy.ndarray:
        """The events :meth:`events` would give, as a numpy structured array (needs numpy) of
        :data:`velk.EVENT_FIELDS`: ``utc`` (POSIX seconds), ``day_of_year``, ``hours``,
        ``minutes`` and ``seconds`` (within the minute, as the board told them)."""
        return _drain.drain(self, timeout, count, duration)

    def sim_event(self) -> None:
        """Records a time tag of the board's current time in the FIFO (VELK_simEvent)."""
        self._call("sim_event", "VELK_simEvent")

    def flush(self) -> None:
        """Empties the time-tag FIFO (VELK_flushFIFO); not on models 0x7000 and 0x7100."""
        self._call("flush", "VELK_flushFIFO")

    # --- position ------------------------------------------------------------

    def altitude(self) -> float:
        """Altitude in metres (VELK_getAltitude), on models with a satellite receiver."""
        metres = ctypes.c_float()
        self._call("altitude", "VELK_getAltitude", ctypes.byref(metres))
        return round(metres.value, 1)

    def latitude(self) -> Angle:
        """Latitude (VELK_getLatitude), on models with a satellite receiver."""
        p = _library.VelkPosition()
        self._call("latitude", "VELK_getLatitude", ctypes.byref(p))
        return _angle(p, latitude=True)

    def longitude(self) -> Angle:
        """Longitude (VELK_getLongitude), on models with a satellite receiver."""
        p = _library.VelkPosition()
        self._call("longitude", "VELK_getLongitude", ctypes.byref(p))
        return _angle(p, latitude=False)

    def position(self) -> Position:
        """Latitude, longitude and altitude together."""
        return Position(self.latitude(), self.longitude(), self.altitude())

    def satellites(self) -> Satellites:
        """Satellites tracked (VELK_getSatInfo), on models with a satellite receiver."""
        info = _library.VelkSatInfo()
        self._call("satellites", "VELK_getSatInfo", ctypes.byref(info))
        return Satellites(info.tracked, info.extra)

    # --- versions, registers, firmware ---------------------------------------

    def driver_version(self) -> str:
        """The driver's version text, at most 7 characters (VELK_getDriver)."""
        block = ctypes.create_string_buffer(7)
        self._call("driver_version", "VELK_getDriver", block)
        return _printable(block.raw)

    def firmware_version(self) -> str:
        """The four firmware version bytes as "XX-XX-XX-XX" (VELK_getFirmware)."""
        block = (ctypes.c_uint8 * 4)()
        self._call("firmware_version", "VELK_getFirmware", block)
        return "-".join(f"{b:02X}" for b in block)

    def fpga_version(self) -> str:
        """The FPGA version "MM-mm" (VELK_getFPGA), on models that have one."""
        block = ctypes.create_string_buffer(8)
        self._call("fpga_version", "VELK_getFPGA", block)
        return _printable(block.raw)

    def versions(self) -> Versions:
        """Driver, FPGA (None on models without one) and firmware versions."""
        try:
            fpga: str | None = self.fpga_version()
        except NotSupportedError:
            fpga = None
        return Versions(self.driver_version(), fpga, self.firmware_version())

    def peek(self, offset: int) -> int:
        """The 32-bit value of the register at ``offset``, 0 to 0xFFFF (VELK_peek)."""
        reg = _library.VelkRegister(arg.whole(offset, "offset", 0, 0xFFFF), 0)
        self._call("peek", "VELK_peek", ctypes.byref(reg))
        return int(reg.value)

    def poke(self, offset: int, value: int) -> None:
        """Writes the 32-bit ``value`` to the register at ``offset`` (VELK_poke)."""
        at = arg.whole(offset, "offset", 0, 0xFFFF)
        reg = _library.VelkRegister(at, arg.whole(value, "value", 0, arg.UINT32_MAX))
        self._call("poke", "VELK_poke", ctypes.byref(reg))

    def reset_firmware(self) -> None:
        """Restarts the board's firmware and waits the 10 seconds it needs (VELK_resetFirmware)."""
        self._call("reset_firmware", "VELK_resetFirmware")
