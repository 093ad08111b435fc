// Syncwright's window driven headless through its controls, keys and
// notification area icon: the settings file at launch and at Exit, Start,
// Stop and Exit, the tray, and what happens to the board and the worker.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QtTest>
#include <cerrno>
#include <sys/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dialogkit/dialog_units.h"
#include "syncwright_ids.h"
#include "window_harness.h"

using namespace syncwright;
using namespace syncwright::testing;
using dialogkit::MessageKind;
using dialogkit::RecordedMessage;
namespace proto = velk::protocol;

namespace {

QString field(const CSyncwrightDlg &window, int id) { return window.controlText(id); }

bool fieldReadOnly(const CSyncwrightDlg &window, int id) { return window.controlAs<QLineEdit>(id)->isReadOnly(); }

// The stopped look: "Start" shown, "Stop" hidden, both edit boxes writable.
void verifyStoppedLook(const CSyncwrightDlg &window) {
    // QVERIFY returns only from the function it stands in. A failure here marks the test as
    // failed, but the calling test goes on with its next line, so later failures in the same run
    // may follow from the first.
    QVERIFY(!window.isRunning());
    QVERIFY(window.isControlShown(kStartButton));
    QVERIFY(!window.isControlShown(kStopButton));
    QVERIFY(!fieldReadOnly(window, kDeviceNameEdit));
    QVERIFY(!fieldReadOnly(window, kIntervalEdit));
}

// The mirror of verifyStoppedLook. It says nothing of whether the window itself is in sight,
// because tests also call it while the window is in the tray; isControlShown therefore has to
// answer for the control even when its window is hidden. Tests pair it with inTray or isVisible to
// settle the rest.
void verifyRunningLook(const CSyncwrightDlg &window) {
    QVERIFY(window.isRunning());
    QVERIFY(!window.isControlShown(kStartButton));
    QVERIFY(window.isControlShown(kStopButton));
    QVERIFY(fieldReadOnly(window, kDeviceNameEdit));
    QVERIFY(fieldReadOnly(window, kIntervalEdit));
}

// Lowers CAP_DAC_OVERRIDE from the effective set for its lifetime, so that a
// test run as root meets a read-only directory as everyone else does.
class WithoutFileAccessOverride {
public:
    // Clears the capability in the effective set alone. It stays in the permitted set, which is
    // what lets the destructor raise it again without any further privilege.
    WithoutFileAccessOverride() { set(CAP_CLEAR); }
    // For an ordinary user the capability is not in the permitted set, so the kernel refuses this
    // change and nothing happens. The result is not looked at, and the same code serves root and
    // everyone else.
    ~WithoutFileAccessOverride() { set(CAP_SET); }
    // A copy would bring a second destructor, which would raise the capability while the first
    // object still counts on its being lowered.
    WithoutFileAccessOverride(const WithoutFileAccessOverride &) = delete;
    WithoutFileAccessOverride &operator=(const WithoutFileAccessOverride &) = delete;

private:
    // Reads the whole capability state, changes one flag in the copy and writes the whole state
    // back, so the other capabilities keep their values. The copy belongs to the caller and has to
    // be given back with cap_free. If the state cannot be read, the capabilities are left as they
    // are.
    static void set(cap_flag_value_t value) {
        cap_t caps = cap_get_proc();
        if (caps == nullptr) return;
        const cap_value_t override[] = {CAP_DAC_OVERRIDE};
        cap_set_flag(caps, CAP_EFFECTIVE, 1, override, value);
        cap_set_proc(caps);
        cap_free(caps);
    }
};

// In the tray: out of sight and off the task bar (withdrawn), still running
// its dialog. Minimized or not is the desktop's business (see below).
bool inTray(const CSyncwrightDlg &window) { return !window.isVisible() && window.result() == 0; }

// Builds the record a test expects: kind, title, text and owner window, compared as a whole. The
// const_cast only gives the pointer the type the record holds; nothing is changed through it.
RecordedMessage validation(const CSyncwrightDlg &window, const QString &text) {
    return {MessageKind::Exclamation, kProgram, text, const_cast<CSyncwrightDlg *>(&window)};
}

// Differs from validation in the kind alone, so mixing up the two helpers fails a comparison even
// when title and text agree.
RecordedMessage plain(const CSyncwrightDlg &window, const QString &text) {
    return {MessageKind::Plain, kProgram, text, const_cast<CSyncwrightDlg *>(&window)};
}

// The one box with this title. Stop shows it before it stops the worker, so any test that presses
// Stop while running finds it among the recorded messages.
RecordedMessage stopWarning(const CSyncwrightDlg &window) {
    return {MessageKind::Exclamation, QStringLiteral("Shutting Down Syncwright"),
            QStringLiteral("Shutting down the daemon will eliminate host synchronization!!"),
            const_cast<CSyncwrightDlg *>(&window)};
}

RecordedMessage deviceOpenError(const CSyncwrightDlg &window, const QString &text) {
    return {MessageKind::Exclamation, QStringLiteral("Device Open Error"), text, const_cast<CSyncwrightDlg *>(&window)};
}

// The text is compared to the letter, including the two blanks after the full stop. It belongs to
// names that got as far as an open attempt; names refused earlier have texts of their own.
const QString kOpenFailed = QStringLiteral("Unable to open timing device.  Try different device name.");

}  // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// its namesake. A test builds its own WindowHarness, prepares the settings file and the fakes,
// opens the window, drives it by commands, keys or the icon, and then compares messages, file
// contents and board requests. Hiding in the tray is deferred, so runPostedEvents has to come
// before a check that a Start or minimize by hand has hidden the window.
class SyncwrightWindowTest : public QObject {
    Q_OBJECT

private slots:
    // ---- the window itself ------------------------------------------------

    void windowFollowsItsResource() {
        WindowHarness h;
        CSyncwrightDlg &window = h.open();
        QCOMPARE(window.windowTitle(), QStringLiteral("Timing Card Syncwright Version 1.300"));
        QVERIFY(!window.windowIcon().isNull());
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        // The layout is given in dialog units, which scale with the font. Expected sizes are
        // computed from the window's own font, as pixel numbers would hold on one machine and fail
        // on another.
        const auto units = dialogkit::dialogUnitsFor(window.font());
        QCOMPARE(window.size(), QSize(units.toPixelsX(210), units.toPixelsY(166)));
        // Both buttons occupy the same rectangle, so exactly one of them may be shown at a time;
        // the two look helpers check that.
        QCOMPARE(window.control(kStartButton)->geometry(), window.control(kStopButton)->geometry());
        QCOMPARE(window.control(kDeviceNameEdit)->geometry(), units.toPixels(75, 30, 116, 14));
        QCOMPARE(window.control(kIntervalEdit)->geometry(), units.toPixels(75, 61, 54, 14));
        QCOMPARE(window.buddyLabel(kDeviceNameEdit)->text(), QStringLiteral("Device Name:"));
        QCOMPARE(window.buddyLabel(kIntervalEdit)->text(), QStringLiteral("Update Interval:"));
        QCOMPARE(window.controlText(kEnableOnStartupCheck), QStringLiteral("Enable On Startup"));

        // Tab order of the focusable controls that are shown.
        QList<int> order;
        // The focus chain also runs through labels, hidden controls and inner widgets. The loop
        // skips what takes no focus, what is hidden within the window, such as Stop, and what has
        // no number as its object name, for which toInt gives 0. The chain is a ring, so the walk
        // cannot run off its end.
        QWidget *w = window.control(kStartButton);
        for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
            while (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(&window) || w->objectName().toInt() == 0)
                w = w->nextInFocusChain();
            order.append(w->objectName().toInt());
        }
        QCOMPARE(order, (QList<int>{kStartButton, kExitButton, kDeviceNameEdit, kIntervalEdit, kEnableOnStartupCheck}));
        QCOMPARE(qobject_cast<QAbstractButton *>(window.control(kStartButton))->text(), QStringLiteral("Start"));
    }

    // ---- the settings file at launch and at Exit -------------------------

    void firstLaunchShowsTheDefaultsAndExitWritesThem() {
        // With no file the check box shows ticked, yet nothing starts: no worker, no request to
        // the board. The tick leads to a start at launch only when it was read from a file, as the
        // next test shows.
        WindowHarness h;
        CSyncwrightDlg &window = h.open();
        QCOMPARE(field(window, kDeviceNameEdit), QStringLiteral("velkpci0"));
        QCOMPARE(field(window, kIntervalEdit), QStringLiteral("300"));
        QVERIFY(window.isChecked(kEnableOnStartupCheck));
        verifyStoppedLook(window);
        QVERIFY(window.isVisible());
        QVERIFY(!window.hasWorker());
        QVERIFY(!h.settingsExist());
        QCOMPARE(h.emulator.requests().size(), std::size_t{0});

        window.sendCommand(kExitButton);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(!window.isVisible());
        // One line each for the device name, the interval and the check box. A fourth line appears
        // only in local mode.
        QCOMPARE(h.settings(), std::string("velkpci0\n300\n1\n"));
        QVERIFY(h.messages.shown().isEmpty());
        // A single entry also shows that writing the settings left no other file behind in the
        // directory.
        QCOMPARE(h.workDirEntries(), QStringList{QStringLiteral("daemon.ini")});
    }

    void startAtLaunchGoesStraightToTheTray() {
        WindowHarness h;
        // The file has to be in place before open(), because it is read at launch. The 1 on the
        // third line is what makes the program start by itself.
        h.writeSettings("velkpci0\n60\n1\n");
        CSyncwrightDlg &window = h.open();
        verifyRunningLook(window);
        QVERIFY(inTray(window));
        QVERIFY(h.fakeArea.shown);
        QCOMPARE(h.fakeArea.tip, QStringLiteral("VELK Server"));
        QCOMPARE(h.requests(proto::kOpen), std::size_t{1});
        // The worker runs beside the window, so the test waits until its first pause has begun.
        // Only then is there a length to look at: 60 seconds from the file become 60000
        // milliseconds.
        QVERIFY(h.pauseClock.awaitPause(1));
        QCOMPARE(h.pauseClock.lengths().at(0), std::chrono::milliseconds(60000));
        QCOMPARE(QString::fromLatin1(window.shared().deviceName), QStringLiteral("velkpci0"));
        QVERIFY(h.messages.shown().isEmpty());

        // The icon brings the window back, still running.
        h.fakeArea.activate();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        verifyRunningLook(window);
        QCOMPARE(field(window, kIntervalEdit), QStringLiteral("60"));  // not initialised again
        QCOMPARE(h.requests(proto::kOpen), std::size_t{1});
    }

    // A window manager forgets the minimized state of a window withdrawn to
    // the tray, or leaves it minimized, or the window is already back: the
    // icon restores it whatever state it finds.
    void theIconRestoresTheWindowWhateverStateTheDesktopLeft_data() {
        // The states travel through the table as plain int and are turned back into
        // Qt::WindowStates in the test.
        QTest::addColumn<int>("state");
        QTest::newRow("withdrawn, minimized state dropped") << int(Qt::WindowNoState);
        QTest::newRow("withdrawn, still minimized") << int(Qt::WindowMinimized);
        QTest::newRow("withdrawn, maximized state left") << int(Qt::WindowMaximized);
    }
    void theIconRestoresTheWindowWhateverStateTheDesktopLeft() {
        QFETCH(int, state);
        WindowHarness h;
        h.writeSettings("velkpci0\n60\n1\n");
        CSyncwrightDlg &window = h.open();
        QVERIFY(inTray(window));
        // Stands in for the desktop: the state is changed while the window is withdrawn, before
        // the icon is used, so activate() has to cope with each state in the table.
        window.setWindowState(Qt::WindowStates(state));
        h.fakeArea.activate();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        verifyRunningLook(window);
        // A second activation of a window already back changes nothing.
        h.fakeArea.activate();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        // And it still goes back to the tray with the minimize box.
        window.showMinimized();
        // The minimize box only marks the window as minimized at first; the move to the tray
        // follows when the posted events run. Without this call inTray would be asked too early.
        runPostedEvents();
        QVERIFY(inTray(window));
    }

    void localModeOnlyFromTheExactWord_data() {
        QTest::addColumn<QString>("fourthLine");
        QTest::addColumn<int>("useLocalTime");
        // The word is compared whole and with its case: "Local" and "localtime" both give 0, just
        // as an empty line does.
        QTest::newRow("local") << "local" << 1;
        QTest::newRow("Local") << "Local" << 0;
        QTest::newRow("localtime") << "localtime" << 0;
        QTest::newRow("none") << "" << 0;
    }
    void localModeOnlyFromTheExactWord() {
        QFETCH(QString, fourthLine);
        QFETCH(int, useLocalTime);
        WindowHarness h;
        // The 0 on the third line keeps the program stopped after launch. With a 1 it would be
        // running, and the Exit further down would be refused instead of writing the file.
        h.writeSettings("velkpci0\n60\n0\n" + fourthLine.toStdString() + "\n");
        CSyncwrightDlg &window = h.open();
        QCOMPARE(window.shared().useLocalTime, useLocalTime);
        QVERIFY(!window.isChecked(kEnableOnStartupCheck));
        verifyStoppedLook(window);
        window.sendCommand(kExitButton);
        // A fourth line that was not understood is not carried over: a file ending in "Local"
        // comes back with three lines, while "local" is written again.
        QCOMPARE(h.settings(), std::string(useLocalTime ? "velkpci0\n60\n0\nlocal\n" : "velkpci0\n60\n0\n"));
    }

    void aNameWithABlankIsWrittenWholeAndReadToTheBlank() {
        WindowHarness h;
        {
            // The block keeps the first window's reference out of the second half, which launches
            // again on the file just written. That file holds "velk pci0", and a blank ends a
            // word, so "velk" is taken as the name and "pci0" is met where the interval belongs.
            CSyncwrightDlg &window = h.open();
            window.setControlText(kDeviceNameEdit, QStringLiteral("velk pci0"));
            window.sendCommand(kExitButton);
            QCOMPARE(h.settings(), std::string("velk pci0\n300\n1\n"));
        }
        CSyncwrightDlg &window = h.open();
        QCOMPARE(field(window, kDeviceNameEdit), QStringLiteral("velk"));
        QCOMPARE(field(window, kIntervalEdit), QStringLiteral("0"));  // "pci0" where the number belongs
        QVERIFY(window.isChecked(kEnableOnStartupCheck));
        verifyStoppedLook(window);
        QVERIFY(h.messages.shown().isEmpty());
        // The 0 left by the damaged file is not reported at launch. It comes to light here, where
        // Start checks the range and refuses it.
        window.sendCommand(kStartButton);
        QCOMPARE(h.messages.shown(), QList<RecordedMessage>{validation(window, kRangeMessage)});
        QVERIFY(!window.isRunning());
    }

    void badFilesGiveTheDefaultsOrAZeroInterval_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("interval");
        // An empty file is not the same as no file. It can be read but holds no number, so the
        // interval becomes 0; only the directory in the last row, which cannot be read as a file
        // at all, gives the default 300.
        QTest::newRow("empty") << QByteArray() << false << "velkpci0"
                               << "0";
        QTest::newRow("truncated") << QByteArray("velkpci3\n12") << false << "velkpci3"
                                   << "12";
        // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be
        // taken into the escape. The length is given because the bytes contain zeros, at which a
        // plain C string would end; the 16 counts the literal's closing zero as well.
        QTest::newRow("binary garbage") << QByteArray(
                                               "\x7f"
                                               "ELF\x02\x01\x01\0\0\0\0\x03\0>\0",
                                               16)
                                        << false << "velkpci0"
                                        << "0";
        // The first word is far longer than a device name may be, so the default name is shown.
        // The 60 on the next line is not picked up either, and the interval ends at 0.
        QTest::newRow("10 kB first word") << QByteArray(10240, 'v') + "\n60\n1\n"
                                          << false << "velkpci0"
                                          << "0";
        QTest::newRow("a directory") << QByteArray() << true << "velkpci0"
                                     << "300";
    }
    void badFilesGiveTheDefaultsOrAZeroInterval() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, isDirectory);
        QFETCH(QString, name);
        QFETCH(QString, interval);
        WindowHarness h;
        // The relative name works because the harness makes its own directory the current one;
        // other tests here rely on the same when they change the mode of ".".
        if (isDirectory)
            QVERIFY(QDir().mkdir(QStringLiteral("daemon.ini")));
        else
            h.writeSettings(contents.toStdString());
        CSyncwrightDlg &window = h.open();
        QCOMPARE(field(window, kDeviceNameEdit), name);
        QCOMPARE(field(window, kIntervalEdit), interval);
        QVERIFY(window.isChecked(kEnableOnStartupCheck));  // the default, but nothing started
        verifyStoppedLook(window);
        QVERIFY(window.isVisible());
        QVERIFY(h.messages.shown().isEmpty());
        QCOMPARE(h.emulator.requests().size(), std::size_t{0});
    }

    // Another user's link could point the program (often run as root) at
    // any file: it is not read, the defaults are shown and nothing starts,
    // and the user is told why.
    void anotherUsersLinkIsRefusedAndReported() {
        if (::geteuid() != 0) QSKIP("giving a link to another user needs root");
        WindowHarness h;
        // The target holds values that differ from the defaults, and a 1 that would start the
        // program. If the link were followed, the name, the interval and the board requests would
        // all give it away.
        writeText(h.settingsPath() + ".elsewhere", "velkpci7\n90\n1\n");
        QVERIFY(::symlink("daemon.ini.elsewhere", h.settingsPath().c_str()) == 0);
        // lchown changes the owner of the link itself; chown would follow it and give away the
        // target instead. The same number has to appear in the message below.
        QVERIFY(::lchown(h.settingsPath().c_str(), 65534, 65534) == 0);
        CSyncwrightDlg &window = h.open();
        QCOMPARE(
            h.messages.shown(),
            QList<RecordedMessage>{plain(
                window, QStringLiteral("Unable to read daemon.ini (daemon.ini is a symbolic link owned by another user "
                                       "(uid 65534)).  The default settings are used."))});
        QCOMPARE(field(window, kDeviceNameEdit), QStringLiteral("velkpci0"));
        QCOMPARE(field(window, kIntervalEdit), QStringLiteral("300"));
        verifyStoppedLook(window);
        QCOMPARE(h.emulator.requests().size(), std::size_t{0});
    }

    // ---- the interval and the device name at Start -----------------------

    void intervalIsValidatedAtStart_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Two kinds of refusal: a number outside the range gets kRangeMessage, text that is no
        // number gets kPositiveMessage. 2147483648 is one more than a signed 32-bit integer can
        // hold.
        QTest::newRow("0") << "0" << kRangeMessage;
        QTest::newRow("2147483648") << "2147483648" << kRangeMessage;
        QTest::newRow("abc") << "abc" << kPositiveMessage;
        QTest::newRow("empty") << "" << kPositiveMessage;
    }
    void intervalIsValidatedAtStart() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        WindowHarness h;
        CSyncwrightDlg &window = h.open();
        window.setControlText(kIntervalEdit, typed);
        window.sendCommand(kStartButton);
        QCOMPARE(h.messages.shown(), QList<RecordedMessage>{validation(window, message)});
        // After the message the cursor is in the interval box with its whole text selected, so
        // typing replaces it. In the empty row the selection is empty too and still equals what
        // was typed.
        QCOMPARE(window.focusWidget(), window.control(kIntervalEdit));
        QCOMPARE(window.controlAs<QLineEdit>(kIntervalEdit)->selectedText(), typed);
        verifyStoppedLook(window);
        QVERIFY(window.isVisible());
        QVERIFY(!window.hasWorker());
        QCOMPARE(h.emulator.requests().size(), std::size_t{0});
    }

    void leadingZerosAreAcceptedAndShownAsRead() {
        WindowHarness h;
        CSyncwrightDlg &window = h.open();
        // The text is read as decimal. Taken as octal, as a leading zero means in C, 0300 would be
        // 192; here it is 300, shown without the zero and kept as 300000 milliseconds.
        window.setControlText(kIntervalEdit, QStringLiteral("0300"));
        window.sendCommand(kStartButton);
        QCOMPARE(field(window, kIntervalEdit), QStringLiteral("300"));
        verifyRunningLook(window);
        // Kept in 64 bits because the factor of 1000 soon outgrows 32: an interval of 4294968
        // seconds is already 4294968000 milliseconds, beyond the 4294967295 that an unsigned
        // 32-bit number can hold.
        QCOMPARE(window.shared().pauseMs, uint64_t{300000});
        QVERIFY(h.messages.shown().isEmpty());
    }

    // ---- the metrics file beside the clock --------------------------------

    void theWorkerAlsoWritesTheMetricsFileWhenOneIsNamed() {
        WindowHarness h;
        h.metricsFile = h.workPath() + "/syncwright.prom";
        CSyncwrightDlg &window = h.open();
        window.sendCommand(kStartButton);
        // The worker pauses before it reads the board, so each cycle run here gives one reading.
        // Two cycles have to show up as a total of 2 in the metrics file and as two settings of
        // the host clock.
        QVERIFY(h.pauseClock.runCycle());
        QVERIFY(h.pauseClock.runCycle());
        const std::string text = readText(h.metricsFile);
        QVERIFY2(text.find("velk_sync_readings_total{device=\"velkpci0\"} 2\n") != std::string::npos, text.c_str());
        QVERIFY2(text.find("velk_board_synchronized{device=\"velkpci0\"} 1\n") != std::string::npos, text.c_str());
        QCOMPARE(h.hostClock.settings().size(), std::size_t{2});
        QVERIFY(h.messages.shown().isEmpty());
    }

    void aNegativeIntervalInTheFileIsShownUnsignedAndRefused() {
        WindowHarness h;
        h.writeSettings("velkpci0\n-5\n1\n");
        CSyncwrightDlg &window = h.open();  // starts at launch, and is refused
        // The file's -5 is kept as an unsigned 32-bit number: 4294967296 - 5 = 4294967291. That
        // lies above the accepted range, so the start at launch ends in the same message as a bad
        // number typed by hand.
        QCOMPARE(field(window, kIntervalEdit), QStringLiteral("4294967291"));
        QCOMPARE(h.messages.shown(), QList<RecordedMessage>{validation(window, kRangeMessage)});
        QCOMPARE(window.focusWidget(), window.control(kIntervalEdit));
        verifyStoppedLook(window);
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
    }

    void deviceNamesThatCannotBeOpened_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("opened");  // VELK_open was tried
        QTest::newRow("no such device") << "absent0" << kOpenFailed << true;
        // The longest name that is still tried. 32 characters, one more, are refused before any
        // attempt, with a message that states the limit.
        QTest::newRow("31 characters") << QString(31, u'v') << kOpenFailed << true;
        QTest::newRow("32 characters") << QString(32, u'v') << "Device name too long.  Use at most 31 characters."
                                       << false;
        // Joined from pieces so that the NUL really is inside the string. Passed on as a C string,
        // the name would end there and mean the device "velk", which is why it has to be refused
        // rather than cut.
        QTest::newRow("a NUL") << QStringLiteral("velk") + QChar(0) + QStringLiteral("pci0")
                               << "Device name holds a NUL character.  Try different device name." << false;
    }
    void deviceNamesThatCannotBeOpened() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(bool, opened);
        WindowHarness h;
        CSyncwrightDlg &window = h.open();
        window.setControlText(kDeviceNameEdit, name);
        window.sendCommand(kStartButton);
        QCOMPARE(h.messages.shown(), QList<RecordedMessage>{deviceOpenError(window, message)});
        verifyStoppedLook(window);
        QVERIFY(window.isVisible());
        QVERIFY(!window.hasWorker());
        QVERIFY(!h.fakeArea.shown);
        QCOMPARE(window.shared().board, nullptr);
        // A refused name never reaches the shared settings, which stay empty; a name that was
        // tried is found there in full even though the open failed.
        QCOMPARE(QString::fromUtf8(window.shared().deviceName), opened ? name : QString());
        if (!opened) QCOMPARE(window.focusWidget(), window.control(kDeviceNameEdit));
        QCOMPARE(field(window, kDeviceNameEdit), name);  // never cut into another name
    }

    // ---- keys, Exit, the close box ---------------------------------------

    void enterStartsWhereverTheFocusIs_data() {
        QTest::addColumn<int>("focused");
        // Even with the focus on Exit, Enter means Start. Were it to press the focused button, the
        // window would end and the settings file would be written.
        QTest::newRow("Exit") << kExitButton;
        QTest::newRow("device name") << kDeviceNameEdit;
        QTest::newRow("interval") << kIntervalEdit;
        QTest::newRow("check box") << kEnableOnStartupCheck;
    }
    void enterStartsWhereverTheFocusIs() {
        QFETCH(int, focused);
        WindowHarness h;
        CSyncwrightDlg &window = h.open();
        // Key_Return is the main Enter key and Key_Enter, used further down, the one on the number
        // pad, so both are exercised.
        QTest::keyClick(window.control(focused), Qt::Key_Return);
        verifyRunningLook(window);
        QVERIFY(window.isVisible());  // the tray comes once the key is done
        QVERIFY(!h.settingsExist());
        runPostedEvents();
        QVERIFY(inTray(window));

        // Enter while running does nothing.
        h.fakeArea.activate();
        QTest::keyClick(window.control(kExitButton), Qt::Key_Enter);
        runPostedEvents();
        QVERIFY(window.isVisible());
        verifyRunningLook(window);
        QCOMPARE(h.requests(proto::kOpen), std::size_t{1});
        QVERIFY(h.messages.shown().isEmpty());
        QVERIFY(!h.settingsExist());
    }

    void exitWhileRunningIsRefusedAndStopThenExitWrites() {
        WindowHarness h;
        h.writeSettings("velkpci0\n60\n1\nlocal\n");
        CSyncwrightDlg &window = h.open();
        h.fakeArea.activate();
        // The file is changed behind the program's back. The refused Exit must leave this text
        // alone, and the later Exit must write what the program holds in memory, including
        // "local", which was read at launch and has no control in the window.
        h.writeSettings("changed on disk\n");

        window.sendCommand(kExitButton);
        QCOMPARE(h.messages.texts(), QStringList{QStringLiteral("Syncwright must be stopped before exiting!")});
        QCOMPARE(h.messages.shown().at(0), plain(window, QStringLiteral("Syncwright must be stopped before exiting!")));
        verifyRunningLook(window);
        QVERIFY(window.isVisible());
        QCOMPARE(h.settings(), std::string("changed on disk\n"));

        h.messages.clear();
        bool runningWhileWarned = false;
        // The callback runs while the box is up, so it catches the state at that moment; looking
        // after sendCommand returns would only show the stopped program. It is taken off again
        // right after, as it refers to a local variable.
        h.messages.onShow([&](const RecordedMessage &) { runningWhileWarned = window.isRunning(); });
        window.sendCommand(kStopButton);
        h.messages.onShow({});
        QVERIFY(runningWhileWarned);  // the warning comes first, then the stop
        QCOMPARE(h.messages.shown(), QList<RecordedMessage>{stopWarning(window)});
        verifyStoppedLook(window);
        QVERIFY(!window.hasWorker());
        QCOMPARE(h.requests(proto::kClose), std::size_t{0});  // Stop keeps the board open
        QVERIFY(window.isVisible());

        window.sendCommand(kStopButton);  // stopped already: nothing
        QCOMPARE(h.messages.shown().size(), qsizetype{1});

        window.sendCommand(kExitButton);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(h.settings(), std::string("velkpci0\n60\n1\nlocal\n"));
    }

    // Exit saves before it confirms. The name and the check box can be read and go into the file,
    // while the interval "abc" cannot, so the last good value, 300, is written. The confirmation
    // then fails on the same field and keeps the window open.
    void exitWithAnUnreadableIntervalWritesWhatWasTakenAndStays() {
        WindowHarness h;
        CSyncwrightDlg &window = h.open();
        window.setControlText(kDeviceNameEdit, QStringLiteral("velkpci1"));
        window.setChecked(kEnableOnStartupCheck, false);
        window.setControlText(kIntervalEdit, QStringLiteral("abc"));
        window.sendCommand(kExitButton);
        // Once while taking the fields for the file, once at the confirmation.
        QCOMPARE(h.messages.shown(),
                 (QList<RecordedMessage>{validation(window, kPositiveMessage), validation(window, kPositiveMessage)}));
        QCOMPARE(h.settings(), std::string("velkpci1\n300\n0\n"));
        QVERIFY(window.isVisible());
        QCOMPARE(window.result(), 0);
    }

    void closingAndEscape_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << "close";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("minimize") << "minimize";
    }
    // While running each one sends the window to the tray. While stopped the
    // close box and Escape end the window without writing the file, and
    // minimize leaves it on the task bar.
    void closingAndEscape() {
        QFETCH(QString, how);
        // Used twice, once while running and once after Stop, so both halves of the test take
        // exactly the same way out. The posted events are run inside it because the move to the
        // tray is deferred.
        const auto act = [&how](CSyncwrightDlg &window) {
            if (how == QLatin1String("close"))
                window.close();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(window.control(kDeviceNameEdit), Qt::Key_Escape);
            else
                window.showMinimized();
            runPostedEvents();
        };
        WindowHarness h;
        h.writeSettings("velkpci0\n60\n1\n");
        CSyncwrightDlg &window = h.open();
        h.fakeArea.activate();
        QVERIFY(window.isVisible());

        act(window);
        QVERIFY(inTray(window));
        verifyRunningLook(window);
        QCOMPARE(window.result(), 0);

        h.fakeArea.activate();
        window.sendCommand(kStopButton);
        // A marker rather than real settings: if closing, Escape or minimize wrote the file, this
        // text would be gone at the end.
        h.writeSettings("untouched\n");
        act(window);
        if (how == QLatin1String("minimize")) {
            QVERIFY(window.isVisible());
            QVERIFY(window.isMinimized());
            h.fakeArea.activate();  // the icon of the earlier Start brings it back
            QVERIFY(!window.isMinimized());
            QVERIFY(window.isVisible());
        } else {
            QVERIFY(!window.isVisible());
            QCOMPARE(window.result(), int(QDialog::Rejected));
        }
        QCOMPARE(h.settings(), std::string("untouched\n"));
        QCOMPARE(h.messages.shown(), QList<RecordedMessage>{stopWarning(window)});
    }

    // A window the program minimizes stays marked for the window system as
    // one to map minimized, also once withdrawn to the tray: the window
    // manager then minimizes it again as soon as the icon shows it, and that
    // minimize sends it straight back to the tray. So neither the way into
    // the tray nor the way back asks the window system for a minimized window.
    void theTrayNeverMinimizesTheWindowItself_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Stop, Start") << "start";
        QTest::newRow("close box") << "close";
        QTest::newRow("Escape") << "escape";
    }
    void theTrayNeverMinimizesTheWindowItself() {
        QFETCH(QString, how);
        WindowHarness h;
        // The 0 on the third line lets the window open in sight and stopped, so that the recorder
        // below is in place before the first trip to the tray.
        h.writeSettings("velkpci0\n60\n0\n");
        CSyncwrightDlg &window = h.open();
        // The QWindow exists only once the native window has been created, and connecting to a
        // null handle would record nothing, which would let the last check pass without meaning.
        QVERIFY(window.windowHandle() != nullptr);
        QList<Qt::WindowState> asked;
        // Collects every state change of the underlying window over the whole test: two trips into
        // the tray and two back. The last line then searches the list for a minimize.
        connect(window.windowHandle(), &QWindow::windowStateChanged, &window,
                [&asked](Qt::WindowState state) { asked << state; });

        window.sendCommand(kStartButton);
        runPostedEvents();
        QVERIFY(inTray(window));
        h.fakeArea.activate();
        QVERIFY(window.isVisible());
        if (how == QLatin1String("close")) {
            window.close();
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(window.control(kDeviceNameEdit), Qt::Key_Escape);
        } else {
            window.sendCommand(kStopButton);
            window.sendCommand(kStartButton);
        }
        runPostedEvents();
        QVERIFY(inTray(window));
        h.fakeArea.activate();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        QVERIFY2(!asked.contains(Qt::WindowMinimized), "the window asked to be minimized on its way to the tray");
    }

    // A desktop may report a minimize after the window has been restored
    // since: the window stays in sight.
    void aMinimizeUndoneBeforeItIsHandledLeavesTheWindowShown() {
        WindowHarness h;
        h.writeSettings("velkpci0\n60\n1\n");
        CSyncwrightDlg &window = h.open();
        QVERIFY(inTray(window));
        h.fakeArea.activate();
        // Both changes are made before any posted event runs. By the time the minimize is handled
        // the window is restored again, so the handler has to go by the present state and not by
        // the change that was reported.
        window.setWindowState(Qt::WindowMinimized);
        window.setWindowState(Qt::WindowNoState);
        runPostedEvents();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
    }

    // ---- the tray --------------------------------------------------------

    void withoutANotificationAreaTheWindowStaysOnTheTaskBar_data() {
        QTest::addColumn<bool>("areaAvailable");
        QTest::addColumn<int>("iconError");
        QTest::addColumn<QStringList>("messages");
        // The two rows fail at different points: here there is nowhere to show an icon and no
        // message is given, while in the next row the icon itself is missing. ENOENT is 2, the
        // number in that message.
        QTest::newRow("no notification area") << false << 0 << QStringList{};
        QTest::newRow("icon cannot be loaded")
            << true << ENOENT << QStringList{QStringLiteral("Error (2): Loading Icon")};
    }
    void withoutANotificationAreaTheWindowStaysOnTheTaskBar() {
        QFETCH(bool, areaAvailable);
        QFETCH(int, iconError);
        QFETCH(QStringList, messages);
        WindowHarness h;
        h.fakeArea.available = areaAvailable;
        // A non-zero error is returned without touching the icon; otherwise the real program icon
        // is loaded, so the first row fails for want of a notification area alone.
        h.loadIcon = [iconError](QIcon &icon) { return iconError != 0 ? iconError : loadProgramIcon(icon); };
        CSyncwrightDlg &window = h.open();
        window.sendCommand(kStartButton);
        runPostedEvents();
        verifyRunningLook(window);
        QCOMPARE(h.messages.texts(), messages);
        // The icon is handed over even when the area is reported as unavailable; it is left out
        // only if it could not be loaded.
        QCOMPARE(h.fakeArea.shown, iconError == 0);
        // Hidden, the window could not be brought back, as there is no icon to click. So it is
        // minimized in the ordinary way instead.
        QVERIFY(window.isMinimized());
        QVERIFY(window.isVisible());  // still reachable from the task bar
    }

    void startStopStartKeepsOneWorkerOneIconAndClosesTheFirstBoard() {
        WindowHarness h;
        // The real notification area, so that actual QSystemTrayIcon objects can be counted. It is
        // declared after the harness and so destroyed before it; the window has to end by the
        // explicit reset below, while the area still exists.
        SystemNotificationArea area;
        h.area = &area;
        CSyncwrightDlg &window = h.open();
        window.sendCommand(kStartButton);
        QVERIFY(h.pauseClock.awaitPause(1));
        window.sendCommand(kStopButton);
        window.sendCommand(kStartButton);
        // Pauses are counted across both workers: the first belongs to the run that was stopped,
        // the second to the new one.
        QVERIFY(h.pauseClock.awaitPause(2));
        runPostedEvents();

        verifyRunningLook(window);
        // At no time were two workers inside the pause clock, so Stop had finished the first
        // before the second got going.
        QCOMPARE(h.pauseClock.maxInside(), 1);
        // The close comes from the second Start, not from Stop, which keeps the board open. The
        // order matters: the old board is closed before the new one is opened.
        QCOMPARE(h.requestCodes(), (std::vector<uint32_t>{proto::kOpen, proto::kClose, proto::kOpen}));
        const auto icons = area.findChildren<QSystemTrayIcon *>();
        QCOMPARE(icons.size(), qsizetype{1});
        QVERIFY(icons.at(0)->isVisible());
        QCOMPARE(icons.at(0)->toolTip(), QStringLiteral("VELK Server"));
        QCOMPARE(h.messages.shown(), QList<RecordedMessage>{stopWarning(window)});

        // A double-click (or a desktop's activation) on the icon restores;
        // other clicks do nothing.
        window.showMinimized();
        // The signal is emitted by hand in place of a click. No posted events have run since the
        // minimize, so the window is still minimized on the task bar and a restore is easy to tell
        // from no effect.
        emit icons.at(0)->activated(QSystemTrayIcon::Context);
        QVERIFY(window.isMinimized());
        emit icons.at(0)->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());

        // The window's end takes the icon away.
        h.window.reset();
        QVERIFY(!icons.at(0)->isVisible());
    }

    void aSecondStartHidesTheWindowAgain() {
        WindowHarness h;
        h.writeSettings("velkpci0\n60\n1\n");
        CSyncwrightDlg &window = h.open();
        h.fakeArea.activate();
        window.sendCommand(kStopButton);
        QVERIFY(window.isVisible());  // Stop does not hide it
        window.sendCommand(kStartButton);
        runPostedEvents();
        QVERIFY(inTray(window));
        // One add for the start at launch and one for the second Start.
        QCOMPARE(h.fakeArea.adds, 2);
    }

    // ---- the worker and the window's end ---------------------------------

    void theWorkersMessagesAreShownByTheWindowWhileTheWorkerWaits() {
        WindowHarness h;
        h.hostClock.failWith(EPERM);
        h.writeSettings("velkpci0\n60\n1\n");
        CSyncwrightDlg &window = h.open();
        // The worker has to be inside its first pause before it can be released, and the count of
        // 1 is what the callback below is measured against.
        QVERIFY(h.pauseClock.awaitPause(1));
        // -1 cannot be a count of pauses, so it would show that the callback never ran.
        int pausesWhileShown = -1;
        h.messages.onShow([&](const RecordedMessage &) { pausesWhileShown = h.pauseClock.entered(); });
        h.pauseClock.releaseOne();
        // The worker hands its message to the window's thread, where it is shown only when events
        // are handled. Waiting without running events would leave the worker stuck behind its own
        // message.
        QVERIFY(runEventsUntil([&] { return !h.messages.shown().isEmpty(); }));
        h.messages.onShow({});
        QCOMPARE(h.messages.shown(),
                 QList<RecordedMessage>{plain(window, QStringLiteral("SetSystemTime Failed, error: 1"))});
        QCOMPARE(pausesWhileShown, 1);        // the worker waited for the box
        QVERIFY(h.pauseClock.awaitPause(2));  // and goes on once it is dismissed
        // The failed attempt is recorded too: one release, one try at setting the clock, and no
        // second try before the next pause.
        QCOMPARE(h.hostClock.settings().size(), std::size_t{1});
    }

    void aFailedWorkerSetUpLeavesTheWindowRunningUntilStop() {
        WindowHarness h;
        // The privilege is looked up by the worker, after Start has already switched the window to
        // running. That is why the failure leaves the running look in place and needs a Stop
        // before the next Start.
        h.privilege.failAt(FakePrivilege::LookUp);
        CSyncwrightDlg &window = h.open();
        window.sendCommand(kStartButton);
        QVERIFY(runEventsUntil([&] { return !h.messages.shown().isEmpty(); }));
        QCOMPARE(h.messages.shown(), QList<RecordedMessage>{plain(
                                         window, QStringLiteral("Do Not have sufficient Privileges to set time!"))});
        verifyRunningLook(window);

        // Stop and Start try again.
        h.fakeArea.activate();
        // The fault is removed before the second Start, so reaching a pause proves that set-up was
        // gone through afresh.
        h.privilege.failAt(FakePrivilege::None);
        window.sendCommand(kStopButton);
        window.sendCommand(kStartButton);
        QVERIFY(h.pauseClock.awaitPause(1));
        verifyRunningLook(window);
    }

    void theWindowsEndStopsTheWorkerClearsThePrivilegeAndClosesTheBoard() {
        WindowHarness h;
        h.writeSettings("velkpci0\n60\n1\n");
        h.open();
        QVERIFY(h.pauseClock.awaitPause(1));
        QVERIFY(h.fakeArea.shown);
        h.window.reset();  // while the worker pauses
        // These checks follow the reset without any waiting, so the window's destruction has to
        // finish the worker, give up the privilege and close the board before it returns.
        QCOMPARE(h.privilege.clearCalls(), 1);
        QCOMPARE(h.requestCodes(), (std::vector<uint32_t>{proto::kOpen, proto::kClose}));
        QVERIFY(!h.fakeArea.shown);
        // The window ended during the first pause, before any reading, so the clock was never set.
        QVERIFY(h.hostClock.settings().empty());
        QCOMPARE(h.settings(), std::string("velkpci0\n60\n1\n"));  // ending is not Exit
    }

    // ---- writing the file fails -------------------------------------------

    void aFailedWriteKeepsTheOldFileAndIsReported_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full") << "write"
                                   << "No space left on device";
        QTest::newRow("daemon.ini is a directory") << "directory"
                                                   << "it is a directory, not a regular file";
        QTest::newRow("read-only directory") << "read-only"
                                             << "Permission denied";
    }
    // The window still ends, as Exit does, but says the settings were lost.
    void aFailedWriteKeepsTheOldFileAndIsReported() {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        WindowHarness h;
        // The 0 keeps the program stopped, so that Exit gets as far as writing. The interval typed
        // below, 120, differs from the 60 here, which makes a file that was overwritten after all
        // easy to tell from the old one.
        const std::string old = "velkpci0\n60\n0\nlocal\n";
        if (how == QLatin1String("directory")) {
            // The inner directory keeps daemon.ini from being empty and is looked for again at the
            // end, to show that nothing was cleared away to make room for the file.
            QVERIFY(QDir().mkpath(QStringLiteral("daemon.ini/kept")));
        } else if (how == QLatin1String("read-only")) {
            h.writeSettings(old);
            // Only the directory loses its write permission; daemon.ini itself could still be
            // written in place. The expected "Permission denied" therefore shows that saving needs
            // to create or replace an entry in the directory.
            QVERIFY(QFile::setPermissions(QStringLiteral("."), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            h.writeSettings(old);
            // Replaces the write call with one that fails as on a full disk. The errno set here is
            // where the reason in the message comes from.
            h.fileOps.write = [](int, const void *, std::size_t) -> ssize_t {
                errno = ENOSPC;
                return -1;
            };
        }
        CSyncwrightDlg &window = h.open();
        window.setControlText(kIntervalEdit, QStringLiteral("120"));
        {
            // Lowered for the Exit command alone and raised again at the end of the block, before
            // the mode is put back and the results are compared.
            const WithoutFileAccessOverride asOrdinaryUser;  // root too obeys the directory's mode
            window.sendCommand(kExitButton);
        }
        // Done before the comparisons, since a failed one leaves the test at once and would leave
        // the directory read-only. In the other two rows it takes nothing away.
        QFile::setPermissions(QStringLiteral("."), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(
            h.messages.shown(),
            QList<RecordedMessage>{plain(
                window, QStringLiteral("Unable to write daemon.ini (%1).  The settings were not saved.").arg(reason))});
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(h.workDirEntries(), QStringList{QStringLiteral("daemon.ini")});
        if (how == QLatin1String("directory"))
            QVERIFY(QFileInfo(QStringLiteral("daemon.ini/kept")).isDir());
        else
            QCOMPARE(h.settings(), old);
    }
};

// Supplies main, which creates the application object and runs the test class. The class is
// declared in a .cpp file, so the code moc generates for Q_OBJECT has to be included after it, as
// the next line does.
QTEST_MAIN(SyncwrightWindowTest)
#include "syncwright_window_test.moc"
