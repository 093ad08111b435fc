"""The boards of the device directory."""

from __future__ import annotations

import os
import stat


def device_directory() -> str:
    """Where the library looks for boards: $VELK_DEVICE_DIR, else /dev."""
    return os.environ.get("VELK_DEVICE_DIR") or "/dev"


def boards() -> list[str]:
    """The device names of the boards present, sorted: the sockets and character devices of
    the device directory whose names begin with "velk" in any case (as ``velkctl list``),
    emulator control sockets left out. Nothing is opened."""
    directory = device_directory()
    names = []
    with os.scandir(directory) as entries:
        for entry in entries:
            if not entry.name.lower().startswith("velk") or entry.name.endswith(".control"):
                continue
            try:
                mode = entry.stat().st_mode
            except OSError:
                continue
            if stat.S_ISSOCK(mode) or stat.S_ISCHR(mode):
                names.append(entry.name)
    return sorted(names)
