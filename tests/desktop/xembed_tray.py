#!/usr/bin/python3
"""A minimal XEmbed notification area on the X server of $DISPLAY.

It owns the _NET_SYSTEM_TRAY_S<screen> selection, announces itself with the
MANAGER message, and embeds every icon that asks to dock: the icon window is
reparented into the tray's own window, one 24-pixel slot after another, and
mapped, so that clicks on it reach the program that owns it. Desktops without
a StatusNotifier host show icons this way, and it is the only way a
double-click reaches the icon.

Prints "ready <tray window id>" once it owns the selection, "docked <icon
window id>" for each icon and "gone <icon window id>" when one is destroyed;
runs until it is terminated.
"""
import signal
import sys

from Xlib import X, display
from Xlib.protocol import event

SLOT = 24
REQUEST_DOCK = 0
XEMBED_EMBEDDED_NOTIFY = 0
XEMBED_VERSION = 0


def main():
    dpy = display.Display()
    screen = dpy.screen()
    root = screen.root
    tray = root.create_window(
        screen.width_in_pixels - 8 * SLOT, 0, 8 * SLOT, SLOT, 0, screen.root_depth,
        background_pixel=screen.black_pixel, override_redirect=True,
        event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
    tray.set_wm_name('desktop-test-tray')
    tray.map()

    selection = dpy.intern_atom('_NET_SYSTEM_TRAY_S%d' % dpy.get_default_screen())
    opcode = dpy.intern_atom('_NET_SYSTEM_TRAY_OPCODE')
    xembed = dpy.intern_atom('_XEMBED')
    tray.change_property(dpy.intern_atom('_NET_SYSTEM_TRAY_ORIENTATION'), dpy.intern_atom('CARDINAL'), 32, [0])
    tray.set_selection_owner(selection, X.CurrentTime)
    dpy.flush()
    if dpy.get_selection_owner(selection) != tray:
        print('xembed_tray: another notification area owns the selection', file=sys.stderr)
        return 1
    root.send_event(
        event.ClientMessage(window=root, client_type=dpy.intern_atom('MANAGER'),
                            data=(32, [X.CurrentTime, selection, tray.id, 0, 0])),
        event_mask=X.StructureNotifyMask)
    dpy.flush()
    print('ready %d' % tray.id, flush=True)

    slots = []
    while True:
        ev = dpy.next_event()
        if ev.type == X.ClientMessage and ev.client_type == opcode:
            _, data = ev.data
            if data[1] != REQUEST_DOCK:
                continue
            icon = dpy.create_resource_object('window', data[2])
            if data[2] not in slots:
                slots.append(data[2])
            icon.reparent(tray, slots.index(data[2]) * SLOT, 0)
            icon.configure(width=SLOT, height=SLOT)
            icon.map()
            icon.send_event(
                event.ClientMessage(window=icon, client_type=xembed,
                                    data=(32, [X.CurrentTime, XEMBED_EMBEDDED_NOTIFY, 0, tray.id, XEMBED_VERSION])))
            dpy.flush()
            print('docked %d' % data[2], flush=True)
        elif ev.type == X.DestroyNotify and ev.window.id in slots:
            print('gone %d' % ev.window.id, flush=True)


if __name__ == '__main__':
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    sys.exit(main())
