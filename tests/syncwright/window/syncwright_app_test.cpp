// The whole program as CSyncwrightApp runs it: launch from the settings
// file, into the tray and back, Stop, Exit, and the window's end.
#include <QApplication>
#include <QTimer>
#include <QtTest>

#include "syncwright_ids.h"
#include "syncwright_app.h"
#include "window_harness.h"

using namespace syncwright;
using namespace syncwright::testing;
namespace proto = velk::protocol;

namespace {

CSyncwrightDlg *findWindow() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<CSyncwrightDlg *>(widget)) return window;
    return nullptr;
}

// Runs the steps in turn, each once its window is ready for it, while the
// application runs; the step reached tells how far the run went.
class Driver {
public:
    using Step = std::function<bool(CSyncwrightDlg &)>;  // true: done, go on
    explicit Driver(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            CSyncwrightDlg *window = findWindow();
            if (window != nullptr && next_ < steps_.size() && steps_[next_](*window)) ++next_;
        });
        timer_.start();
    }
    std::size_t done() const { return next_; }

private:
    QTimer timer_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
};

}  // namespace

class SyncwrightAppTest : public QObject {
    Q_OBJECT

private slots:
    // The window hides in the tray while the program runs on, comes back,
    // and the program ends only when Exit ends the window.
    void runsFromLaunchThroughTheTrayToExit() {
        WindowHarness h;
        h.writeSettings("velkpci0\n60\n1\nlocal\n");
        Driver driver({
            [&](CSyncwrightDlg &window) {
                if (window.isVisible() || !window.isRunning() || h.pauseClock.entered() < 1) return false;
                h.fakeArea.activate();
                return true;
            },
            [&](CSyncwrightDlg &window) {
                if (!window.isVisible()) return false;
                window.sendCommand(kExitButton);  // refused: running
                window.sendCommand(kStopButton);
                window.sendCommand(kExitButton);
                return true;
            },
        });
        CSyncwrightApp app(h.services(), &h.messages);
        QCOMPARE(app.initInstance(), false);
        QCOMPARE(driver.done(), std::size_t{2});
        QCOMPARE(findWindow(), nullptr);

        QCOMPARE(h.messages.texts(),
                 (QStringList{QStringLiteral("Syncwright must be stopped before exiting!"),
                              QStringLiteral("Shutting down the daemon will eliminate host synchronization!!")}));
        QCOMPARE(h.settings(), std::string("velkpci0\n60\n1\nlocal\n"));
        QCOMPARE(h.requestCodes(), (std::vector<uint32_t>{proto::kOpen, proto::kClose}));
        QCOMPARE(h.privilege.clearCalls(), 1);
        QVERIFY(!h.fakeArea.shown);
    }

    void theCloseBoxWhileStoppedEndsTheProgramWithoutWriting() {
        WindowHarness h;
        Driver driver({[](CSyncwrightDlg &window) {
            if (!window.isVisible()) return false;
            window.close();
            return true;
        }});
        CSyncwrightApp app(h.services(), &h.messages);
        QCOMPARE(app.initInstance(), false);
        QCOMPARE(driver.done(), std::size_t{1});
        QVERIFY(!h.settingsExist());
        QVERIFY(h.emulator.requests().empty());
    }
};

QTEST_MAIN(SyncwrightAppTest)
#include "syncwright_app_test.moc"
