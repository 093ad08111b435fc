"""A board handle's life: opened with the library's "Last error" line kept off standard
output, shared by threads, and closed only once no call is using it."""

from __future__ import annotations

import ctypes
import os
import re
import sys
import threading

from . import _library
from .errors import Status

_open_lock = threading.Lock()
_LAST_ERROR = re.compile(rb"Last error ([0-9a-fA-F]+)\n?")


def _flush_c_stdio() -> None:
    ctypes.CDLL(None).fflush(None)


def open_quietly(name: bytes) -> tuple[int, ctypes._Pointer[_library.VelkBoard], int]:
    """VELK_open(name): (status, handle, errno of the failed open or 0).

    The library reports a failed open on standard output, where it would break what a
    program writes there (a CSV file, say). Standard output is a pipe meanwhile; what
    other threads wrote to it in that time is passed on, and the library's line kept.
    """
    lib = _library.lib()
    handle = ctypes.POINTER(_library.VelkBoard)()
    with _open_lock:
        try:
            sys.stdout.flush()
        except (AttributeError, OSError, ValueError):
            pass
        try:
            saved = os.dup(1)
        except OSError:  # no standard output: nothing to keep clean
            return lib.VELK_open(ctypes.byref(handle), name), handle, 0
        read_end, write_end = os.pipe()
        _flush_c_stdio()
        os.dup2(write_end, 1)
        os.close(write_end)
        try:
            status = lib.VELK_open(ctypes.byref(handle), name)
            _flush_c_stdio()
        finally:
            os.dup2(saved, 1)
            os.close(saved)
        captured = bytearray()
        while chunk := os.read(read_end, 65536):
            captured += chunk
        os.close(read_end)
    errno = 0
    if match := _LAST_ERROR.search(captured):
        errno = int(match.group(1), 16) if status == Status.OPEN_FAILED else 0
        captured = captured[: match.start()] + captured[match.end() :]
    if captured:
        os.write(1, bytes(captured))
    return status, handle, errno


class Handle:
    """The open board handle, counted in and out by every call so that close() waits for
    the calls of other threads instead of freeing the handle under them."""

    def __init__(self, pointer: ctypes._Pointer[_library.VelkBoard]) -> None:
        self._pointer: ctypes._Pointer[_library.VelkBoard] | None = pointer
        self._closing = False
        self._busy = 0
        # The lock itself on every call (cheaper than the condition's methods); the
        # condition over it for close() only.
        self._lock = threading.Lock()
        self._idle = threading.Condition(self._lock)

    @property
    def closed(self) -> bool:
        return self._pointer is None

    def enter(self, call: str) -> ctypes._Pointer[_library.VelkBoard]:
        """The handle for one call; ValueError once the board is closed."""
        with self._lock:
            if self._pointer is None or self._closing:
                raise ValueError(f"{call}: the board is closed")
            self._busy += 1
            return self._pointer

    def leave(self) -> None:
        with self._lock:
            self._busy -= 1
            if self._busy == 0 and self._closing:
                self._idle.notify_all()

    def close(self) -> int:
        """VELK_close once the calls in progress have returned: its status (0 when the handle
        was already closed). On a status other than 0 the handle stays usable."""
        with self._idle:
            if self._pointer is None or self._closing:
                return 0
            self._closing = True
            while self._busy:
                self._idle.wait()
            pointer = self._pointer
        status = _library.lib().VELK_close(pointer)
        with self._idle:
            self._closing = False
            if status == 0:
                self._pointer = None
        return status
