"""The C library as ctypes sees it: its records, its 27 functions and where it is loaded from.

ctypes (Python's own) rather than cffi: a call through either costs about a microsecond, well
under the board's round trip, and ctypes needs nothing installed and nothing compiled.
"""

from __future__ import annotations

import ctypes
import os
import threading

SONAME = "libvelk.so.1"


class VelkBoard(ctypes.Structure):
    _fields_ = [("device", ctypes.c_void_p), ("model", ctypes.c_uint16)]


class VelkTime(ctypes.Structure):
    _fields_ = [
        ("secsDouble", ctypes.c_double),
        ("seconds", ctypes.c_uint8),
        ("minutes", ctypes.c_uint8),
        ("hours", ctypes.c_uint8),
        ("days", ctypes.c_uint16),
        ("year", ctypes.c_uint16),
        ("extra", ctypes.c_uint16),
    ]


class VelkDate(ctypes.Structure):
    _fields_ = [("year", ctypes.c_uint16), ("month", ctypes.c_uint8), ("day", ctypes.c_uint8)]


class VelkHeartbeat(ctypes.Structure):
    _fields_ = [
        ("startOption", ctypes.c_uint8),
        ("heartbeatType", ctypes.c_uint8),
        ("clockSelect", ctypes.c_uint8),
        ("frequency", ctypes.c_double),
    ]


class VelkMatch(ctypes.Structure):
    _fields_ = [
        ("matchType", ctypes.c_uint8),
        ("secsDouble", ctypes.c_double),
        ("minutes", ctypes.c_uint8),
        ("hours", ctypes.c_uint8),
        ("days", ctypes.c_uint16),
    ]


class VelkEvent(ctypes.Structure):
    _fields_ = [
        ("timeout", ctypes.c_uint32),
        ("secsDouble", ctypes.c_double),
        ("minutes", ctypes.c_uint8),
        ("hours", ctypes.c_uint8),
        ("days", ctypes.c_uint16),
        ("year", ctypes.c_uint16),
        ("extra", ctypes.c_uint8 * 2),
    ]


class VelkPosition(ctypes.Structure):
    _fields_ = [("degrees", ctypes.c_uint16), ("minutes", ctypes.c_float)]


class VelkSatInfo(ctypes.Structure):
    _fields_ = [("tracked", ctypes.c_uint8), ("extra", ctypes.c_uint8)]


class VelkRegister(ctypes.Structure):
    _fields_ = [("offset", ctypes.c_uint16), ("value", ctypes.c_uint32)]


_board = ctypes.POINTER(VelkBoard)
_block = ctypes.POINTER(ctypes.c_uint8)

# Every function returns the 8-bit status; its arguments, after the board.
_PROTOTYPES: dict[str, list[object]] = {
    "VELK_open": [ctypes.POINTER(_board), ctypes.c_char_p],
    "VELK_close": [_board],
    "VELK_getTime": [_board, ctypes.POINTER(VelkTime)],
    "VELK_setTime": [_board, ctypes.POINTER(VelkTime)],
    "VELK_setYear": [_board, _block],
    "VELK_getDate": [_board, ctypes.POINTER(VelkDate)],
    "VELK_setHeartbeat": [_board, ctypes.POINTER(VelkHeartbeat)],
    "VELK_setMatchTime": [_board, ctypes.POINTER(VelkMatch)],
    "VELK_waitHeartbeat": [_board, ctypes.POINTER(ctypes.c_uint32)],
    "VELK_waitMatch": [_board, ctypes.POINTER(ctypes.c_uint32)],
    "VELK_waitEvent": [_board, ctypes.POINTER(VelkEvent)],
    "VELK_simEvent": [_board],
    "VELK_flushFIFO": [_board],
    "VELK_getAltitude": [_board, ctypes.POINTER(ctypes.c_float)],
    "VELK_getLatitude": [_board, ctypes.POINTER(VelkPosition)],
    "VELK_getLongitude": [_board, ctypes.POINTER(VelkPosition)],
    "VELK_getSatInfo": [_board, ctypes.POINTER(VelkSatInfo)],
    "VELK_synchControl": [_board, _block],
    "VELK_synchStatus": [_board, _block],
    "VELK_setPropDelayCorr": [_board, ctypes.POINTER(ctypes.c_int32)],
    "VELK_setOscillator": [_board, _block],
    "VELK_getDriver": [_board, ctypes.c_char_p],
    "VELK_getFirmware": [_board, _block],
    "VELK_getFPGA": [_board, ctypes.c_char_p],
    "VELK_resetFirmware": [_board],
    "VELK_peek": [_board, ctypes.POINTER(VelkRegister)],
    "VELK_poke": [_board, ctypes.POINTER(VelkRegister)],
}

_loaded: ctypes.CDLL | None = None
_load_lock = threading.Lock()


def library_path() -> str:
    """What is loaded: $VELK_LIBRARY (a build tree's libvelk.so.1) when set, else the soname."""
    return os.environ.get("VELK_LIBRARY") or SONAME


def lib() -> ctypes.CDLL:
    """The loaded library with its prototypes, loaded on first use (ctypes releases the GIL in its calls)."""
    global _loaded
    if _loaded is None:
        with _load_lock:
            if _loaded is None:
                path = library_path()
                try:
                    loaded = ctypes.CDLL(path)
                except OSError as error:
                    raise OSError(
                        f"velk: cannot load the board library {path!r} ({error}); install libvelk1, "
                        "or point VELK_LIBRARY at a built libvelk.so.1"
                    ) from error
                for name, argtypes in _PROTOTYPES.items():
                    function = getattr(loaded, name)
                    function.argtypes = argtypes
                    function.restype = ctypes.c_uint8
                _loaded = loaded
    return _loaded
