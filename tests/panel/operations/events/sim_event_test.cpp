// Simulate Time Tag Event: each Simulate puts one time tag into the board's
// FIFO and the dialog stays open; demonstration mode does nothing.
#include <QtTest>

#include "dialog_fixture.h"
#include "event_dialog_testing.h"
#include "sim_event_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using namespace velkpanel::testing;
namespace protocol = velk::protocol;
using velk::emu::Fault;

namespace {

// Ids by which the tests find the two buttons. Both are passed to the shared helpers, so a changed
// id in the dialog has to be changed here too.
constexpr int kSimulate = 1015;
constexpr int kCancel = 1014;

}  // namespace

// Every test makes its own fixture and opens the dialog from it. The fixture is declared first, so
// it is destroyed after the dialog that uses it.
class SimEventTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithSimulateFocused() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSimEvent>();
        QCOMPARE(dialog->templateId(), 139);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Simulate Time Tag Event"));
        QCOMPARE(dialog->controlText(kSimulate), QStringLiteral("Simulate"));
        QCOMPARE(dialog->focusWidget(), dialog->control(kSimulate));
        // Nothing has been pressed yet, so this shows that opening alone sends no request.
        QVERIFY(fixture.requests().empty());
    }

    // One request each, by click or by Return on the focused button, and the
    // dialog stays open for the next.
    void eachSimulateSendsOneRequest_data() {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("click") << false;
        QTest::newRow("Return on Simulate") << true;
    }
    void eachSimulateSendsOneRequest() {
        QFETCH(bool, byReturn);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSimEvent>();
        // Three rounds, because a single press would not show that the dialog accepts another one
        // afterwards.
        for (int i = 0; i < 3; ++i) {
            if (byReturn)
                pressReturn(*dialog, kSimulate);
            else
                click(*dialog, kSimulate);
        }
        // The two counts work together: three requests of this code, and three requests in all, so
        // nothing else was sent alongside them.
        QCOMPARE(fixture.requestCount(protocol::kSimEvent), std::size_t(3));
        QCOMPARE(fixture.requests().size(), std::size_t(3));
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(isOpen(*dialog));
    }

    // Both faults run through the same body and so must give the same message.
    void refusedSimulateSaysSoAndStaysOpen_data() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("failed request") << Fault::Error;
        QTest::newRow("busy driver") << Fault::Busy;
    }
    void refusedSimulateSaysSoAndStaysOpen() {
        QFETCH(Fault, fault);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSimEvent>();
        // Set after opening and limited to one request of this code, so the first press fails and
        // the second goes through.
        fixture.board().failNext(1, fault, protocol::kSimEvent);
        click(*dialog, kSimulate);
        QCOMPARE(fixture.messages.texts(), QStringList{"Could not simulate time tag!!"});
        QVERIFY(isOpen(*dialog));
        click(*dialog, kSimulate);
        QCOMPARE(fixture.messages.texts().size(), 1);
        // The refused request is counted too: one refused plus one accepted makes 2.
        QCOMPARE(fixture.requestCount(protocol::kSimEvent), std::size_t(2));
    }

    // A call would fail on the demonstration handle and say so.
    void demonstrationSimulateDoesNothing() {
        auto fixture = DialogFixture::demo();
        const auto dialog = fixture.open<CVelkSimEvent>();
        click(*dialog, kSimulate);
        pressReturn(*dialog, kSimulate);
        // Checked once after both the click and the Return, so a message from either would fail
        // here.
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(isOpen(*dialog));
    }

    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // Cancel and Return on it end with Accepted, while Escape and the close box end with
        // Rejected. The result tells how the dialog was closed, not whether an event was
        // simulated.
        QTest::newRow("Cancel") << "cancel" << int(QDialog::Accepted);
        QTest::newRow("Return on Cancel") << "return" << int(QDialog::Accepted);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("close box") << "close box" << int(QDialog::Rejected);
    }
    void closing() {
        QFETCH(QString, how);
        QFETCH(int, result);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSimEvent>();
        closeBy(*dialog, how, kCancel);
        QVERIFY(!isOpen(*dialog));
        // Closing does not destroy the dialog object, so its result can still be read.
        QCOMPARE(dialog->result(), result);
        QVERIFY(fixture.requests().empty());
    }
};

QTEST_MAIN(SimEventTest)
#include "sim_event_test.moc"
