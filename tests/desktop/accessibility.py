"""Our programs' controls as a screen reader sees them: through the
accessibility bus (AT-SPI) of a Desktop started with accessibility=True.

Controls are found by role and accessible name (the label beside a field,
the caption of a button), read (text, checked) and acted on (the actions a
screen reader offers). Clicks still go through the X server: a control's
place on the screen is read here, the click is the Desktop's.
"""
import os
import warnings

from desktop import wait_until

pyatspi = None


def connect(desktop):
    """Binds this process to the desktop's accessibility bus. The client
    library binds once: one such desktop per test program."""
    global pyatspi
    if pyatspi is not None:
        return
    # The client library finds the bus through these when it is loaded.
    os.environ['DBUS_SESSION_BUS_ADDRESS'] = desktop.bus_address
    os.environ['DISPLAY'] = desktop.display
    # Its own use of deprecated calls is no news to these tests.
    warnings.filterwarnings('ignore', category=DeprecationWarning, module='pyatspi')
    warnings.filterwarnings('ignore', category=ImportWarning)
    import pyatspi as module
    pyatspi = module


def application(name, pid):
    """The program of that name and process, once it is on the bus (a program
    that has just ended may still be listed for a moment)."""
    def found():
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.name == name and app.get_process_id() == pid:
                    return app
            except Exception:  # gone meanwhile
                continue
        return None
    return wait_until(found, 'the program %s on the accessibility bus' % name)


def find(node, role, name):
    """The first control under node with that role ('radio button', 'text',
    'push button', 'dialog') and accessible name, or None."""
    for child in node:
        if child is None:
            continue
        if child.getRoleName() == role and child.name == name:
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def control(app, window_title, role, name):
    """A control of the program's window with that title, once it is there."""
    def found():
        window = find(app, 'dialog', window_title)
        return find(window, role, name) if window is not None else None
    return wait_until(found, 'the %s "%s" in "%s"' % (role, name, window_title))


def text(accessible):
    return accessible.queryText().getText(0, -1)


def is_checked(accessible):
    return accessible.getState().contains(pyatspi.STATE_CHECKED)


def do_action(accessible, action):
    """Runs the action of that name ('Toggle', 'Press'), as a screen reader does."""
    actions = accessible.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        raise AssertionError('%s offers no action %s, only %s' % (accessible.name, action, names))
    actions.doAction(names.index(action))


def centre(accessible):
    """Where the control is on the screen, to click it there."""
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2
