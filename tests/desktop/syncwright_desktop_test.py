#!/usr/bin/python3
"""Syncwright on a real desktop: its window goes to the notification area and
comes back from it, whatever the window manager made of it meanwhile.

The program runs as built, against an emulated board, with its worker unable
to set the clock (see without_clock_privilege). The window is driven with
keys and clicks through the X server; the tray icon through the
StatusNotifier host on the session bus (its activation), or through an XEmbed
tray (a double-click on the icon's own window).

    SYNCWRIGHT=... VELK_EMULATOR=... syncwright_desktop_test.py [-v] [Class.test]
"""
import os
import shutil
import subprocess
import unittest

import desktop
from desktop import Desktop, holds_for, wait_until

desktop.skip_unless_available(modules=('dbus', 'gi', 'pyatspi', 'Xlib'), accessibility=True)

import accessibility as a11y  # noqa: E402 (after the skip: it needs pyatspi)
import dbus  # noqa: E402 (after the skip: it checks for it)

SYNCWRIGHT = os.environ.get('SYNCWRIGHT', '')
EMULATOR = os.environ.get('VELK_EMULATOR', '')
CAPTION = 'Timing Card Syncwright Version 1.300'
TITLE = '^Timing Card Syncwright'
# Long enough that the worker never gets to its first reading in a test.
INTERVAL = '3600'
CAP_SYS_TIME = 25


def holds_capability(status, capability):
    """Whether a process status (/proc/PID/status) grants the capability."""
    fields = dict(line.split(':', 1) for line in status.splitlines() if ':' in line)
    return any(int(fields[name], 16) >> capability & 1 for name in ('CapPrm', 'CapEff', 'CapAmb'))


def process_status(pid):
    with open('/proc/%s/status' % pid) as f:
        return f.read()


def without_clock_privilege(argv):
    """These tests must never set this machine's clock: the program runs
    without CAP_SYS_TIME, so that its clock setting can only fail. As root,
    the capability is taken from the bounding set before the program starts,
    so it cannot come back; this is proven on a harmless command before the
    program runs. (Most tests also use the dry run, SYNCWRIGHT_DRY_RUN=1, and
    an interval they never reach.)"""
    prefix = []
    if os.geteuid() == 0:
        setpriv = shutil.which('setpriv')
        if setpriv is None:
            raise unittest.SkipTest('running as root without setpriv to drop CAP_SYS_TIME')
        prefix = [setpriv, '--inh-caps=-sys_time', '--bounding-set=-sys_time', '--']
    status = subprocess.run(prefix + ['cat', '/proc/self/status'], capture_output=True, text=True,
                            timeout=desktop.STEP_TIMEOUT, check=True).stdout
    if holds_capability(status, CAP_SYS_TIME):
        raise unittest.SkipTest('CAP_SYS_TIME cannot be taken away here: the desktop tests do not run')
    return prefix + argv


class Syncwright:
    """One run of the program in a directory of its own, beside an emulated board."""

    count = 0

    def __init__(self, desk, settings, dry_run=True):
        Syncwright.count += 1
        self.desk = desk
        self.dir = desk.path('syncwright-%d' % Syncwright.count)
        boards = os.path.join(self.dir, 'boards')
        os.makedirs(boards)
        self.emulator = desk.spawn('velk-emulator', [EMULATOR, '--dir', boards, 'velkpci0'])
        wait_until(lambda: os.path.exists(os.path.join(boards, 'velkpci0')), 'the emulated board')
        self.settings_path = os.path.join(self.dir, 'daemon.ini')
        if settings is not None:
            with open(self.settings_path, 'w') as f:
                f.write(settings)
        env = dict(desk.env, VELK_DEVICE_DIR=boards, SYNCWRIGHT_DRY_RUN='1' if dry_run else '0')
        self.process = desk.spawn('syncwright', without_clock_privilege([SYNCWRIGHT]), env=env, cwd=self.dir)
        self.window = desk.window_named(TITLE, 'Syncwright\'s window')
        # Past setpriv's exec now, whose proof was made before.
        assert not holds_capability(process_status(self.process.pid), CAP_SYS_TIME), 'syncwright could set the clock'

    def settings(self):
        with open(self.settings_path) as f:
            return f.read()

    def ended(self):
        return self.process.poll() is not None

    def stop(self):
        self.desk.end(self.process)
        self.desk.end(self.emulator)


class SyncwrightTest(unittest.TestCase):
    """Runs each test's program on the class's desktop, and stops it after."""

    tray = desktop.TRAY_STATUS_NOTIFIER
    desk = None

    @classmethod
    def setUpClass(cls):
        if not (os.access(SYNCWRIGHT, os.X_OK) and os.access(EMULATOR, os.X_OK)):
            raise unittest.SkipTest('SYNCWRIGHT and VELK_EMULATOR must name the programs')
        cls.desk = Desktop(tray=cls.tray, accessibility=cls.tray == desktop.TRAY_STATUS_NOTIFIER).start()
        if cls.tray == desktop.TRAY_STATUS_NOTIFIER:
            a11y.connect(cls.desk)

    @classmethod
    def tearDownClass(cls):
        if cls.desk is not None:
            cls.desk.stop()

    def launch(self, settings, dry_run=True):
        run = Syncwright(self.desk, settings, dry_run)
        self.addCleanup(run.stop)
        return run

    def assert_shown_and_active(self, run, what):
        self.desk.wait_look(run.window, 'shown', what)
        self.desk.wait_active(run.window, what)

    def assert_in_tray(self, run, what):
        self.desk.wait_look(run.window, 'withdrawn', what)
        self.assertIsNone(run.process.poll(), 'the program ended instead')


class StatusNotifierTray(SyncwrightTest):
    """A StatusNotifier host: the icon is activated over D-Bus, as such hosts
    do on a click; they have no double-click."""

    # ---- the icon on the bus ----

    def items(self):
        watcher = self.desk.bus().get_object('org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher')
        return [str(item) for item in watcher.Get('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems',
                                                   dbus_interface='org.freedesktop.DBus.Properties')]

    def registrations(self):
        return len(self.desk.log_lines(self.desk.tray_log, 'registered'))

    def item(self):
        """The one icon on the bus, with its tip checked."""
        items = wait_until(self.items, 'an icon in the notification area')
        self.assertEqual(len(items), 1, items)
        name, _, path = items[0].partition('/')
        proxy = self.desk.bus().get_object(name, '/' + (path or 'StatusNotifierItem'))
        tip = proxy.Get('org.kde.StatusNotifierItem', 'ToolTip', dbus_interface='org.freedesktop.DBus.Properties')
        self.assertEqual(str(tip[2]), 'VELK Server')
        return items[0], proxy

    def activate_icon(self):
        _, proxy = self.item()
        proxy.Activate(0, 0, dbus_interface='org.kde.StatusNotifierItem')

    def icon_menu_entries(self):
        """The icon's menu as a host gets it over the bus (com.canonical.dbusmenu):
        its proxy and its entries' labels with their ids."""
        item, proxy = self.item()
        path = proxy.Get('org.kde.StatusNotifierItem', 'Menu', dbus_interface='org.freedesktop.DBus.Properties')
        menu = self.desk.bus().get_object(item.partition('/')[0], path)
        menu.AboutToShow(0, dbus_interface='com.canonical.dbusmenu')
        _, layout = menu.GetLayout(0, -1, [], dbus_interface='com.canonical.dbusmenu')
        return menu, {str(entry[1].get('label', '')): int(entry[0]) for entry in layout[2]}

    # ---- the window's controls ----

    def click_button(self, run, caption):
        app = a11y.application('Syncwright', run.process.pid)
        self.desk.click(*a11y.centre(a11y.control(app, CAPTION, 'push button', caption)))

    def dismiss_box(self, run, title):
        """The message box is in front with the focus; Return closes it and the
        focus goes back to the window."""
        box = self.desk.window_named('^%s$' % title, 'the message box "%s"' % title)
        self.desk.wait_active(box, 'the message box')
        self.desk.key('Return')
        self.desk.wait_look(box, 'withdrawn', 'the message box to close')
        self.desk.wait_active(run.window, 'the window, after the message box')

    def stop_daemon(self, run):
        self.click_button(run, 'Stop')
        self.dismiss_box(run, 'Shutting Down Syncwright')

    # ---- the tests ----

    def test_every_way_to_the_tray_while_running_comes_back_on_activation(self):
        before = self.registrations()
        run = self.launch('velkpci0\n%s\n1\n' % INTERVAL)
        self.assert_in_tray(run, 'the window to go to the tray at launch')
        # key: what the user does with the window active; None: the desktop's
        # own minimize request (a task bar's).
        ways = [('activation after launch', None),
                ('the minimize box', 'alt+F9'),
                ('a task bar\'s minimize request', 'minimize'),
                ('the close box', 'alt+F4'),
                ('Escape', 'Escape')]
        for way, key in ways:
            with self.subTest(way=way):
                if key == 'minimize':
                    self.desk.minimize(run.window)
                elif key is not None:
                    self.desk.key(key)
                self.assert_in_tray(run, 'the window to go to the tray by ' + way)
                self.activate_icon()
                self.assert_shown_and_active(run, 'the window back from the tray after ' + way)
        self.assertEqual(self.registrations() - before, 1, 'one icon, registered once')

    def test_ctrl_h_opens_the_chart_of_the_readings_beside_the_window(self):
        run = self.launch('velkpci0\n%s\n0\n' % INTERVAL)
        self.assert_shown_and_active(run, 'the window at launch')
        self.desk.key('ctrl+h')
        chart = self.desk.window_named('^Syncwright Readings$', 'the chart of the readings')
        self.desk.wait_look(chart, 'shown', 'the chart')
        self.desk.wait_active(chart, 'the chart')
        self.assertEqual(self.desk.look(run.window), 'shown')
        self.desk.key('Escape')
        self.desk.wait_look(chart, 'withdrawn', 'the chart to close on Escape')
        self.assertEqual(self.desk.look(run.window), 'shown')
        self.assertIsNone(run.process.poll(), 'the program ended with the chart')

    def test_the_icons_menu_opens_the_chart_while_the_window_stays_in_the_tray(self):
        run = self.launch('velkpci0\n%s\n1\n' % INTERVAL)
        self.assert_in_tray(run, 'the window to go to the tray at launch')
        menu, entries = self.icon_menu_entries()
        self.assertIn('Reading _History...', entries)
        menu.Event(entries['Reading _History...'], 'clicked', dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface='com.canonical.dbusmenu')
        chart = self.desk.window_named('^Syncwright Readings$', 'the chart of the readings')
        self.desk.wait_look(chart, 'shown', 'the chart')
        self.assertEqual(self.desk.look(run.window), 'withdrawn', 'the window left the tray')
        # A click on the icon still brings the window back, menu or not.
        self.activate_icon()
        self.assert_shown_and_active(run, 'the window back from the tray')

    def test_stopped_the_window_minimizes_to_the_task_bar_and_the_icon_restores_it(self):
        run = self.launch('velkpci0\n%s\n1\n' % INTERVAL)
        self.assert_in_tray(run, 'the window to go to the tray at launch')
        self.activate_icon()
        self.assert_shown_and_active(run, 'the window back from the tray')
        self.stop_daemon(run)

        for way, key in [('the minimize box', 'alt+F9'), ('a task bar\'s minimize request', None)]:
            with self.subTest(way=way):
                if key is None:
                    self.desk.minimize(run.window)
                else:
                    self.desk.key(key)
                self.desk.wait_look(run.window, 'minimized', 'the stopped window on the task bar by ' + way)
                self.assertTrue(holds_for(lambda: self.desk.look(run.window) == 'minimized', 0.5),
                                'a stopped window stays on the task bar, out of the tray')
                self.activate_icon()
                self.assert_shown_and_active(run, 'the window restored by the icon')

        # Stopped, the close box ends the program without writing the file.
        written = run.settings()
        self.desk.key('alt+F4')
        wait_until(run.ended, 'the program to end by the close box')
        self.assertEqual(run.process.returncode, 0)
        self.assertEqual(run.settings(), written)

    def test_start_stop_start_keeps_one_icon_and_exit_after_restore_writes_the_file(self):
        before = self.registrations()
        run = self.launch('velkpci0\n%s\n0\n' % INTERVAL)
        self.assert_shown_and_active(run, 'the stopped window at launch')
        self.assertEqual(self.items(), [], 'no icon before the first Start')

        icons = []
        for start in ('Return', 'Start'):
            with self.subTest(start=start):
                if start == 'Return':
                    self.desk.key('Return')
                else:
                    self.click_button(run, 'Start')
                self.assert_in_tray(run, 'the window to go to the tray by ' + start)
                icons.append(self.item()[0])
                self.activate_icon()
                self.assert_shown_and_active(run, 'the window back from the tray')
                self.stop_daemon(run)
                self.assertEqual(self.items(), icons[:1], 'the icon stays after Stop')
        self.assertEqual(icons[0], icons[1], 'the second Start shows the same icon')
        self.assertEqual(self.registrations() - before, 1, 'one icon, registered once')

        os.remove(run.settings_path)
        self.click_button(run, 'Exit')
        wait_until(run.ended, 'the program to end by Exit')
        self.assertEqual(run.process.returncode, 0)
        self.assertEqual(run.settings(), 'velkpci0\n%s\n0\n' % INTERVAL)
        wait_until(lambda: self.items() == [], 'the icon to go with the program')

    def test_exit_while_running_is_refused_and_the_focus_comes_back(self):
        run = self.launch('velkpci0\n%s\n1\n' % INTERVAL)
        self.assert_in_tray(run, 'the window to go to the tray at launch')
        self.activate_icon()
        self.assert_shown_and_active(run, 'the window back from the tray')
        self.click_button(run, 'Exit')
        self.dismiss_box(run, 'Syncwright')
        self.assertIsNone(run.process.poll())
        # The keys reach the window again: Escape while running hides it.
        self.desk.key('Escape')
        self.assert_in_tray(run, 'the window to go to the tray by Escape')

    def test_a_workers_message_shows_in_front_while_the_window_is_in_the_tray(self):
        # No dry run: without the clock privilege the setting fails, every
        # second, and each failure is a message box.
        run = self.launch('velkpci0\n1\n1\n', dry_run=False)
        self.assert_in_tray(run, 'the window to go to the tray at launch')
        box = self.desk.window_named('^Syncwright$', 'the worker\'s message')
        self.desk.wait_look(box, 'shown', 'the worker\'s message')
        self.desk.wait_active(box, 'the worker\'s message')
        app = a11y.application('Syncwright', run.process.pid)
        wait_until(lambda: a11y.find(app, 'label', 'SetSystemTime Failed, error: 1'), 'the message text')
        self.desk.key('Return')
        self.desk.wait_look(box, 'withdrawn', 'the message to close')
        # The window stays in the tray, and the program runs on.
        self.assertEqual(self.desk.look(run.window), 'withdrawn')
        self.assertIsNone(run.process.poll())

    def test_a_refused_start_gives_the_focus_back_to_the_field(self):
        run = self.launch('velkpci0\nabc\n0\n')
        self.assert_shown_and_active(run, 'the stopped window at launch')
        self.desk.key('Return')
        self.dismiss_box(run, 'Syncwright')
        # The refused interval is selected in its field: typing replaces it.
        self.desk.key(*INTERVAL, 'Return')
        self.assert_in_tray(run, 'the window to go to the tray once the interval reads')
        app = a11y.application('Syncwright', run.process.pid)
        self.assertEqual(a11y.text(a11y.control(app, CAPTION, 'text', 'Update Interval:')), INTERVAL)


class XEmbedTray(SyncwrightTest):
    """An XEmbed tray: the icon is a window of the program's own, embedded in
    the tray, and a double-click on it reaches the program as one."""

    tray = desktop.TRAY_XEMBED

    def icon_position(self):
        """The middle of the one icon window docked in the tray."""
        docked = wait_until(lambda: self.desk.log_lines(self.desk.tray_log, 'docked'), 'an icon docked in the tray')
        info = self.desk.run('xwininfo', '-id', docked[-1][0])
        x = int(info.split('Absolute upper-left X:')[1].split()[0])
        y = int(info.split('Absolute upper-left Y:')[1].split()[0])
        width = int(info.split('Width:')[1].split()[0])
        height = int(info.split('Height:')[1].split()[0])
        return x + width // 2, y + height // 2

    def test_a_double_click_on_the_icon_restores_the_window(self):
        run = self.launch('velkpci0\n%s\n1\n' % INTERVAL)
        for way, key in [('launch', None), ('the minimize box', 'alt+F9'), ('the close box', 'alt+F4')]:
            with self.subTest(way=way):
                if key is not None:
                    self.desk.key(key)
                self.assert_in_tray(run, 'the window to go to the tray by ' + way)
                self.desk.click(*self.icon_position(), count=2)
                self.assert_shown_and_active(run, 'the window back on a double-click')


class NoNotificationArea(SyncwrightTest):
    """A desktop without a notification area: hidden, the window could never
    come back, so it stays minimized on the task bar instead."""

    tray = None

    def test_the_window_stays_on_the_task_bar_and_the_desktop_restores_it(self):
        run = self.launch('velkpci0\n%s\n1\n' % INTERVAL)
        for way, key in [('launch', None), ('the minimize box', 'alt+F9'), ('the close box', 'alt+F4')]:
            with self.subTest(way=way):
                if key is not None:
                    self.desk.key(key)
                self.desk.wait_look(run.window, 'minimized', 'the window on the task bar after ' + way)
                self.assertTrue(holds_for(lambda: self.desk.look(run.window) == 'minimized', 0.5),
                                'without a notification area the window is never hidden')
                # What a task bar does on a click.
                self.desk.run('xdotool', 'windowactivate', str(run.window))
                self.assert_shown_and_active(run, 'the window restored from the task bar')


if __name__ == '__main__':
    unittest.main()
