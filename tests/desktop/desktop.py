"""A private desktop for driving our programs from outside, as a user would.

One Desktop is an Xvfb server on a display number nobody else holds, Debian's
openbox as window manager, a session bus of its own and, as asked, a
notification area (a StatusNotifier watcher and host, or an XEmbed tray) and
the accessibility bus. Everything runs with HOME and the XDG directories in a
temporary directory, is started and stopped by its pid and is removed at the
end. Programs under test run on it with QT_QPA_PLATFORM=xcb.

Windows are found and read through the X server (xdotool, xprop, xwininfo):
what the window manager made of a window is what these tests look at. Every
wait polls with a deadline; none sleeps for a fixed time.

VELK_DESKTOP_KEEP=1 keeps the temporary directory, with every program's
output under logs/, for a look after a failure.
"""
import importlib.util
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP_RETURN_CODE = 77

# How long a step may take on a loaded machine before the test fails.
STEP_TIMEOUT = 15.0
POLL_INTERVAL = 0.05

TRAY_STATUS_NOTIFIER = 'status-notifier'
TRAY_XEMBED = 'xembed'

PROGRAMS = ('Xvfb', 'openbox', 'xdotool', 'xprop', 'xwininfo', 'dbus-daemon')
AT_SPI_BUS_LAUNCHER = '/usr/libexec/at-spi-bus-launcher'


def skip_unless_available(modules=(), accessibility=False):
    """Ends the test program with ctest's skip code when a tool is missing;
    under CI (CI=true), which installs them all, with a failure naming it."""
    missing = [p for p in PROGRAMS if shutil.which(p) is None]
    missing += [m for m in modules if importlib.util.find_spec(m) is None]
    if accessibility and not os.access(AT_SPI_BUS_LAUNCHER, os.X_OK):
        missing.append(AT_SPI_BUS_LAUNCHER)
    if missing and os.environ.get('CI') == 'true':
        print('FAIL: missing %s; under CI every program a test runs must be installed' % ', '.join(missing))
        sys.exit(1)
    if missing:
        print('desktop tests skipped: missing %s (scripts/install-deps installs them; under CI=true this fails)'
              % ', '.join(missing))
        sys.exit(SKIP_RETURN_CODE)


def wait_until(condition, what, timeout=STEP_TIMEOUT):
    """Polls condition() until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError('timed out after %.0f s waiting for %s' % (timeout, what))
        time.sleep(POLL_INTERVAL)


def holds_for(condition, seconds):
    """Whether condition() stays true for the given time: for what must not happen."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            return False
        time.sleep(POLL_INTERVAL)
    return bool(condition())


def read_line(fd, timeout, what):
    """One line written by a child to the pipe fd, within the timeout."""
    data = b''
    deadline = time.monotonic() + timeout
    while not data.endswith(b'\n'):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError('timed out waiting for %s' % what)
        chunk = os.read(fd, 256)
        if not chunk:
            raise AssertionError('%s ended before it was ready' % what)
        data += chunk
    return data.decode().strip()


class Desktop:
    """The X server, window manager, session bus and tray of one test run."""

    def __init__(self, tray=TRAY_STATUS_NOTIFIER, accessibility=False):
        self.tray = tray
        self.accessibility = accessibility
        self.processes = []  # (name, Popen), stopped in reverse order
        self.root = None
        self.env = None
        self.display = None
        self.bus_address = None
        self.tray_log = None
        self._bus = None

    # ---- starting and stopping -------------------------------------------

    def start(self):
        self.root = tempfile.mkdtemp(prefix='velk-desktop-')
        try:
            self._start()
        except BaseException:
            self.print_logs()
            self.stop()
            raise
        return self

    def _start(self):
        home = self.path('home')
        runtime = self.path('runtime')
        for d in (home, runtime, self.path('logs')):
            os.makedirs(d, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(('DISPLAY', 'WAYLAND', 'DBUS_', 'XDG_', 'QT_', 'AT_SPI', 'XAUTHORITY'))}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                   XDG_CACHE_HOME=os.path.join(home, '.cache'), XDG_DATA_HOME=os.path.join(home, '.local/share'),
                   QT_QPA_PLATFORM='xcb')
        self.env = env

        self.display = self._start_x_server()
        env['DISPLAY'] = self.display

        # A bus of our own that activates nothing: whatever runs on it was
        # started here, by pid.
        config = self.path('bus.conf')
        with open(config, 'w') as f:
            f.write(BUS_CONFIG % {'address': 'unix:path=' + os.path.join(runtime, 'bus')})
        self.bus_address = self._start_with_ready_line(
            'dbus-daemon', ['dbus-daemon', '--nofork', '--config-file=' + config, '--print-address={fd}'])
        env['DBUS_SESSION_BUS_ADDRESS'] = self.bus_address

        self.spawn('openbox', ['openbox', '--sm-disable', '--config-file', os.path.join(HERE, 'openbox-rc.xml')])
        wait_until(lambda: 'window id' in self.xprop_root('_NET_SUPPORTING_WM_CHECK'), 'openbox to manage the screen')

        if self.tray == TRAY_STATUS_NOTIFIER:
            self.tray_log = self._start_tray('status_notifier_watcher.py')
        elif self.tray == TRAY_XEMBED:
            self.tray_log = self._start_tray('xembed_tray.py')

        if self.accessibility:
            self.spawn('at-spi-bus-launcher', [AT_SPI_BUS_LAUNCHER, '--launch-immediately', '--a11y=1'])
            wait_until(lambda: self.bus_has_name('org.a11y.Bus'), 'the accessibility bus')
            env['QT_LINUX_ACCESSIBILITY_ALWAYS_ON'] = '1'

    def _start_x_server(self):
        """Xvfb on a display number no other server holds. Xvfb's own choice
        (-displayfd alone) races with other servers starting at the same time,
        so numbers are tried here: a server that finds its number taken (its
        lock file) ends without saying it is ready, and the next one is tried.
        -noreset: a server resets when its last client leaves, and refuses
        the clients that come meanwhile."""
        first = random.randrange(100, 900)
        for number in range(first, first + 20):
            try:
                self._start_with_ready_line('Xvfb', ['Xvfb', ':%d' % number, '-displayfd', '{fd}', '-screen', '0',
                                                     '1024x768x24', '-nolisten', 'tcp', '-noreset'])
                return ':%d' % number
            except AssertionError:
                self.end(self.processes[-1][1])
        raise AssertionError('no free display number from :%d on' % first)

    def _start_tray(self, script):
        log = self.path('logs', script + '.out')
        self.spawn(script, ['/usr/bin/python3', os.path.join(HERE, script)], stdout=log)
        wait_until(lambda: self.log_lines(log, 'ready'), 'the notification area ' + script)
        return log

    def _start_with_ready_line(self, name, argv):
        """Starts a program that writes one line to a pipe when it is ready."""
        read_fd, write_fd = os.pipe()
        try:
            self.spawn(name, [a.replace('{fd}', str(write_fd)) for a in argv], pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            return read_line(read_fd, STEP_TIMEOUT, name)
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)

    def spawn(self, name, argv, env=None, cwd=None, stdout=None, pass_fds=()):
        """Starts a program on this desktop; it is stopped by stop() at the latest."""
        out = open(stdout or self.path('logs', '%s.%d.out' % (name, len(self.processes))), 'w')
        with out:
            process = subprocess.Popen(argv, env=env or self.env, cwd=cwd, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT, pass_fds=pass_fds)
        self.processes.append((name, process))
        return process

    def end(self, process, timeout=5.0):
        """Stops one process by its pid: SIGTERM, then SIGKILL if it stays."""
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout)
        self.processes = [(n, p) for n, p in self.processes if p is not process]

    def print_logs(self):
        """What the desktop's programs wrote, for a test that failed."""
        logs = self.path('logs')
        for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
            with open(os.path.join(logs, name), errors='replace') as f:
                text = f.read()[-4000:]
            if text.strip():
                print('---- %s\n%s' % (name, text), file=sys.stderr)

    def stop(self):
        if self._bus is not None:
            self._bus.close()
            self._bus = None
        for _, process in reversed(list(self.processes)):
            self.end(process)
        if self.root and os.environ.get('VELK_DESKTOP_KEEP') != '1':
            shutil.rmtree(self.root, ignore_errors=True)

    # ---- files -----------------------------------------------------------

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    @staticmethod
    def log_lines(path, word):
        try:
            with open(path) as f:
                return [line.split()[1:] for line in f if line.split()[:1] == [word]]
        except FileNotFoundError:
            return []

    # ---- the X server ----------------------------------------------------

    def run(self, *argv, check=True):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=STEP_TIMEOUT)
        if check and result.returncode != 0:
            raise AssertionError('%s failed (%d): %s' % (' '.join(argv), result.returncode, result.stderr.strip()))
        return result.stdout

    def xprop_root(self, prop):
        return self.run('xprop', '-root', prop, check=False)

    def windows_named(self, pattern):
        """Top-level client windows whose name matches the regular expression."""
        out = self.run('xdotool', 'search', '--name', pattern, check=False)
        return [int(w) for w in out.split()]

    def window_named(self, pattern, what=None):
        """The one window named so that has a window class (Qt's helper windows have none)."""
        def found():
            ids = [w for w in self.windows_named(pattern) if 'WM_CLASS(STRING)' in self.xprop(w, 'WM_CLASS')]
            return ids[0] if len(ids) == 1 else None
        return wait_until(found, what or 'the window "%s"' % pattern)

    def xprop(self, window, *props):
        return self.run('xprop', '-id', str(window), *props, check=False)

    def look(self, window):
        """What the desktop shows of a window:
        'shown'      mapped, WM_STATE Normal, not hidden;
        'minimized'  WM_STATE Iconic and _NET_WM_STATE_HIDDEN (on the task bar);
        'withdrawn'  unmapped without WM_STATE (in the tray, or gone);
        anything else is described as it is."""
        props = self.xprop(window, 'WM_STATE', '_NET_WM_STATE')
        wm_state = re.search(r'window state: (\w+)', props)
        wm_state = wm_state.group(1) if wm_state else None
        hidden = '_NET_WM_STATE_HIDDEN' in props
        info = self.run('xwininfo', '-id', str(window), check=False)
        viewable = 'IsViewable' in info
        if viewable and wm_state == 'Normal' and not hidden:
            return 'shown'
        if not viewable and wm_state == 'Iconic' and hidden:
            return 'minimized'
        if not viewable and wm_state is None and not hidden:
            return 'withdrawn'
        return 'viewable=%s WM_STATE=%s hidden=%s' % (viewable, wm_state, hidden)

    def wait_look(self, window, expected, what):
        last = []

        def reached():
            last[:] = [self.look(window)]
            return last[0] == expected
        try:
            wait_until(reached, '%s (%s)' % (what, expected))
        except AssertionError as e:
            raise AssertionError('%s; the window is %s' % (e, last[0] if last else '?')) from None

    def active_window(self):
        match = re.search(r'window id # (0x[0-9a-f]+)', self.xprop_root('_NET_ACTIVE_WINDOW'))
        return int(match.group(1), 16) if match else None

    def wait_active(self, window, what):
        wait_until(lambda: self.active_window() == window, what + ' to be the active window')

    def key(self, *keys):
        """Key strokes through the X server, to whatever has the focus."""
        self.run('xdotool', 'key', '--clearmodifiers', '--delay', '40', *keys)

    def click(self, x, y, count=1):
        """Left clicks through the X server at a place on the screen; two make
        a double-click."""
        # Not mousemove --sync: it waits for ever when the pointer is there already.
        self.run('xdotool', 'mousemove', str(x), str(y), 'click', '--repeat', str(count), '--delay', '80', '1')

    def minimize(self, window):
        """The iconify request a task bar sends (ICCCM WM_CHANGE_STATE)."""
        self.run('xdotool', 'windowminimize', str(window))

    # ---- the session bus -------------------------------------------------

    def bus(self):
        """This process's connection to the desktop's session bus."""
        import dbus
        if self._bus is None:
            self._bus = dbus.bus.BusConnection(self.bus_address)
        return self._bus

    def bus_has_name(self, name):
        return bool(self.bus().name_has_owner(name))


# A session bus without service activation.
BUS_CONFIG = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>%(address)s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
'''
