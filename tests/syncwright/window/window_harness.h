// Syncwright's window against the in-process emulated board "velkpci0", the
// worker's fakes (host clock, privilege, pause clock), a notification area
// the test controls and a message recorder; the current directory is a
// fresh temporary one, where the window looks for "daemon.ini".
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QString>
#include <QtTest>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dialogkit/recording_messages.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "notification_area.h"
#include "syncwright_window.h"
#include "velk_protocol.h"

namespace syncwright::testing {

inline const QString kProgram = QStringLiteral("Syncwright");
inline const QString kRangeMessage = QStringLiteral("Please enter an integer between 1 and 2147483647.");
inline const QString kPositiveMessage = QStringLiteral("Please enter a positive integer.");

// A notification area that is there (unless told otherwise) and whose icon
// the test activates.
class FakeNotificationArea final : public NotificationArea {
public:
    bool available = true;
    int adds = 0;
    bool shown = false;
    QString tip;

    bool isAvailable() const override { return available; }
    void add(const QIcon &icon, const QString &newTip) override {
        QVERIFY(!icon.isNull());
        ++adds;
        shown = true;
        tip = newTip;
    }
    void remove() override { shown = false; }
    bool hasIcon() const override { return shown; }
    void setMenu(QMenu *newMenu) override { menu = newMenu; }
    QMenu *menu = nullptr;

    void activate() { emit iconActivated(); }
};

// Runs the events posted so far, such as the window's own "to the tray".
inline void runPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Runs events until `done` holds, waiting for them rather than sleeping;
// false after kPatience (the awaited event never came).
inline bool runEventsUntil(const std::function<bool()> &done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > std::chrono::milliseconds(kPatience).count()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

inline std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class WindowHarness {
public:
    WindowHarness() : previousDir_(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(workDir_.path()));
        // Seconds the worker's reading accepts at once.
        emulator.board().setBoardTime(emulator.clock().now() - std::chrono::seconds(26));
    }
    ~WindowHarness() {
        window.reset();  // before the stand-ins it uses
        QDir::setCurrent(previousDir_);
    }
    WindowHarness(const WindowHarness &) = delete;
    WindowHarness &operator=(const WindowHarness &) = delete;

    // The services the window is made with; tests may change them first.
    WindowServices services() {
        return WindowServices{hostClock,         privilege, pauseClock, *area,
                              kSettingsFileName, fileOps,   loadIcon,   metricsFile};
    }

    // Makes the window and opens it as the program does: initialised, shown,
    // and the events it posted run.
    CSyncwrightDlg &open() {
        window = std::make_unique<CSyncwrightDlg>(services());
        window->setMessages(&messages);
        window->show();
        runPostedEvents();
        return *window;
    }

    void writeSettings(const std::string &text) { writeText(settingsPath(), text); }
    std::string settingsPath() const { return workDir_.path() + "/daemon.ini"; }
    bool settingsExist() const { return QFileInfo::exists(QString::fromStdString(settingsPath())); }
    std::string settings() const { return readText(settingsPath()); }
    // The names in the working directory.
    QStringList workDirEntries() const {
        return QDir(QString::fromStdString(workDir_.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // The board's requests of one kind, and all of them in order.
    std::size_t requests(uint32_t code) { return emulator.requestCount(code); }
    std::vector<uint32_t> requestCodes() { return emulator.requestCodes(); }

    velk::testing::EmulatorFixture emulator{0x9070, "velkpci0"};
    FakeHostClock hostClock;
    FakePrivilege privilege;
    FakePauseClock pauseClock;
    FakeNotificationArea fakeArea;
    NotificationArea *area = &fakeArea;
    SettingsFileOps fileOps = SettingsFileOps::system();
    IconLoader loadIcon = loadProgramIcon;
    std::string metricsFile;  // none unless a test sets it
    dialogkit::RecordingMessages messages{kProgram};
    std::unique_ptr<CSyncwrightDlg> window;

private:
    velk::testing::TempDir workDir_;
    QString previousDir_;

public:
    std::string workPath() const { return workDir_.path(); }
};

}  // namespace syncwright::testing
