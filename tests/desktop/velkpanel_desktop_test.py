#!/usr/bin/python3
"""Velkpanel's board selection on a real desktop: the radio buttons fill the
name field however their check changes (arrow keys through the X server, a
screen reader's action through the accessibility bus), and what the dialog
ends with is what the program opens.

    VELKPANEL=... velkpanel_desktop_test.py [-v] [Class.test]
"""
import os
import unittest

import desktop
from desktop import Desktop, wait_until

desktop.skip_unless_available(modules=('dbus', 'gi', 'pyatspi'), accessibility=True)

import accessibility as a11y  # noqa: E402 (after the skip: it needs pyatspi)

VELKPANEL = os.environ.get('VELKPANEL', '')
SELECTION = 'Select Timing Board'
MAIN_WINDOW = 'VELK/ORBA Control Utility'
RADIOS = ('PCI', 'cPCI/PMC', 'PC-104', 'DEMO')


class SelectionDialog(unittest.TestCase):
    desk = None

    @classmethod
    def setUpClass(cls):
        if not os.access(VELKPANEL, os.X_OK):
            raise unittest.SkipTest('VELKPANEL must name the program')
        cls.desk = Desktop(tray=None, accessibility=True).start()
        a11y.connect(cls.desk)

    @classmethod
    def tearDownClass(cls):
        if cls.desk is not None:
            cls.desk.stop()

    def setUp(self):
        # No boards at all: only DEMO opens.
        boards = self.desk.path('no-boards')
        os.makedirs(boards, exist_ok=True)
        self.process = self.desk.spawn('velkpanel', [VELKPANEL], cwd=boards,
                                       env=dict(self.desk.env, VELK_DEVICE_DIR=boards))
        self.addCleanup(self.desk.end, self.process)
        self.window = self.desk.window_named('^%s$' % SELECTION, 'the board selection dialog')
        self.desk.wait_look(self.window, 'shown', 'the board selection dialog')
        self.desk.wait_active(self.window, 'the board selection dialog')
        app = a11y.application('Velkpanel', self.process.pid)
        self.radios = {name: a11y.control(app, SELECTION, 'radio button', name) for name in RADIOS}
        self.field = a11y.control(app, SELECTION, 'text', 'Device Name:')
        self.ok = a11y.control(app, SELECTION, 'push button', 'OK')

    def checked(self):
        return [name for name, radio in self.radios.items() if a11y.is_checked(radio)]

    def assert_selection(self, radio, name, what):
        wait_until(lambda: self.checked() == [radio] and a11y.text(self.field) == name,
                   '%s: %s checked and "%s" in the field' % (what, radio, name))

    def type_name(self, name):
        self.desk.click(*a11y.centre(self.field))
        self.desk.key('ctrl+a', *name)
        wait_until(lambda: a11y.text(self.field) == name, 'the typed name in the field')

    def assert_program_ends(self):
        wait_until(lambda: self.process.poll() is not None, 'the program to end')
        self.assertEqual(self.process.returncode, 0)

    def test_arrow_keys_move_the_check_and_the_field_follows(self):
        self.assert_selection('PCI', 'VELKpci0', 'at the start')
        # The radios carry no tab stop: a click gives them the keyboard.
        self.type_name('typed')
        self.desk.click(*a11y.centre(self.radios['PCI']))
        self.assert_selection('PCI', 'VELKpci0', 'a click on the checked radio')
        # The arrows move along the two columns of the group.
        for key, radio, name in [('Down', 'cPCI/PMC', 'VELKcpci0'),
                                 ('Right', 'DEMO', 'DEMO'),
                                 ('Up', 'PC-104', 'VELKisa0'),
                                 ('Left', 'PCI', 'VELKpci0'),
                                 ('Right', 'PC-104', 'VELKisa0'),
                                 ('Down', 'DEMO', 'DEMO')]:
            self.desk.key(key)
            self.assert_selection(radio, name, 'the %s key' % key)

        # Enter takes the field: demonstration mode, the main window in front.
        self.desk.key('Return')
        main = self.desk.window_named('^%s$' % MAIN_WINDOW, 'the main window')
        self.desk.wait_look(main, 'shown', 'the main window in demonstration mode')
        self.desk.wait_active(main, 'the main window')
        self.desk.key('alt+F4')
        self.assert_program_ends()

    def test_a_screen_readers_action_checks_a_radio_and_the_field_follows(self):
        for radio, name in [('DEMO', 'DEMO'), ('PC-104', 'VELKisa0'), ('cPCI/PMC', 'VELKcpci0')]:
            a11y.do_action(self.radios[radio], 'Toggle')
            self.assert_selection(radio, name, 'the action on ' + radio)

        # Only a change of the check fills the field: the action on the radio
        # already checked changes nothing, and the typed name stays.
        self.type_name('mine')
        a11y.do_action(self.radios['cPCI/PMC'], 'Toggle')
        self.assertTrue(self.checked() == ['cPCI/PMC'] and a11y.text(self.field) == 'mine')

        # OK opens that name: there is no such board, and the message says so
        # in front of everything, with the keyboard, before the program ends.
        a11y.do_action(self.ok, 'Press')
        box = self.desk.window_named('^Velkpanel$', 'the message that the board cannot be opened')
        self.desk.wait_look(box, 'shown', 'the message box')
        self.desk.wait_active(box, 'the message box')
        app = a11y.application('Velkpanel', self.process.pid)
        wait_until(lambda: a11y.find(app, 'label', 'Could Not Open Device!! [mine]'), 'the message text')
        for window in self.desk.windows_named('^%s$' % MAIN_WINDOW):
            self.assertNotEqual(self.desk.look(window), 'shown', 'the main window is never seen')
        self.desk.key('Return')
        self.assert_program_ends()


if __name__ == '__main__':
    unittest.main()
