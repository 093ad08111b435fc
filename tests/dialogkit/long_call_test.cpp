// Long calls: run off the user interface thread, the dialog busy meanwhile,
// the outcome back on the user interface thread.
#include <QProgressBar>
#include <QtTest>
#include <future>
#include <stdexcept>
#include <thread>

#include "dialogkit/recording_messages.h"
#include "sample_dialog.h"

using namespace dialogkit;
using namespace std::chrono_literals;
using sample::SampleDialog;

// Checks what a long call does to its dialog by holding the call open on a promise that a zero
// timer later fulfils. The timer can only fire if runLongCall keeps handling events on the calling
// thread while it waits, so the timer's code sees the dialog mid-call. A runLongCall that blocked
// that thread, or ran the callable on it, would hang these tests instead of failing them. The
// remaining tests cover thrown exceptions and the variant that needs no dialog.
class LongCallTest : public QObject {
    Q_OBJECT

private slots:
    void dialogIsBusyWhileTheCallRuns() {
        SampleDialog dialog;
        dialog.show();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();

        // Looks at the dialog from the user interface thread while the call
        // is held, tries keys, typing and closing, then lets the call finish.
        struct Seen {
            bool busy, setEnabled, cancelEnabled, fieldEnabled, progressShown, stillOpen;
            int progressMaximum;
        };
        std::optional<Seen> seen;
        // This has to be queued before runLongCall, which does not return until the call is
        // released from in here.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClick(dialog.control(1000), Qt::Key_Return);
            QTest::keyClick(dialog.control(1000), Qt::Key_Escape);
            QTest::keyClicks(dialog.control(1000), QStringLiteral("99"));
            // A busy dialog must swallow the keys, the typing and this close request; the counters
            // and the field text checked at the end show whether any got through.
            dialog.close();
            seen = Seen{dialog.isBusy(),
                        dialog.isControlEnabled(1004),
                        dialog.isControlEnabled(1005),
                        dialog.isControlEnabled(1000),
                        dialog.progressBar()->isVisible(),
                        dialog.isVisible(),
                        dialog.progressBar()->maximum()};
            // The call is still held until this point, so the snapshot above is of a running call.
            release.set_value();
        });

        const auto uiThread = std::this_thread::get_id();
        // The listed controls are the ones disabled for the call's duration, and the callable's
        // return value becomes runLongCall's own.
        const auto callThread = dialog.runLongCall({1004, 1005}, 5000ms, [released] {
            released.wait();
            return std::this_thread::get_id();
        });

        QVERIFY(seen.has_value());
        QVERIFY(seen->busy);
        QVERIFY(!seen->setEnabled);
        QVERIFY(!seen->cancelEnabled);
        // Control 1000 was not in the list and stays enabled, so the busy state itself must be
        // what blocks typing.
        QVERIFY(seen->fieldEnabled);
        QVERIFY(seen->progressShown);
        QCOMPARE(seen->progressMaximum, 1000);
        QVERIFY(seen->stillOpen);
        QVERIFY(callThread != uiThread);
        QVERIFY(!dialog.isBusy());
        QVERIFY(dialog.isControlEnabled(1004));
        QVERIFY(dialog.isControlEnabled(1005));
        QVERIFY(!dialog.progressBar()->isVisible());
        QCOMPARE(dialog.returnPresses, 0);
        QCOMPARE(dialog.systemCloses, 0);
        QVERIFY(dialog.commands.isEmpty());
        // Still the initial value of days; the typed "99" has left no trace.
        QCOMPARE(dialog.controlText(1000), QStringLiteral("45"));
    }

    void aCallWithoutTimeOutShowsActivityOnly() {
        SampleDialog dialog;
        dialog.show();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Starts at -1 so that the expected 0 can only have come from the progress bar.
        int maximum = -1;
        QTimer::singleShot(0, &dialog, [&] {
            maximum = dialog.progressBar()->maximum();
            release.set_value();
        });
        dialog.runLongCall({}, 0ms, [released] { released.wait(); });
        QCOMPARE(maximum, 0);  // a bar with no end: it only shows that something runs
        QVERIFY(!dialog.progressBar()->isVisible());
    }

    void exceptionsComeBackToTheCaller() {
        SampleDialog dialog;
        dialog.show();
        // The lambda has no return statement, so the explicit int makes this a call with a result.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, dialog.runLongCall({1004}, 100ms, []() -> int {
            throw std::runtime_error("board gone");
        }));
        // Leaving by an exception must restore the dialog just as a normal return does.
        QVERIFY(!dialog.isBusy());
        QVERIFY(dialog.isControlEnabled(1004));
    }

    void waitOffUiThreadWorksWithoutADialog() {
        int calls = 0;
        // The counter is captured by reference and read right after, so the callable must have
        // finished, and run once, by the time this returns.
        waitOffUiThread([&calls] { ++calls; });
        QCOMPARE(calls, 1);
        QCOMPARE(waitOffUiThread([] { return std::string("done"); }), std::string("done"));
    }
};

QTEST_MAIN(LongCallTest)
#include "long_call_test.moc"
