// Get Heartbeat Event and Check For Match Time: the same Check with its own
// wait, messages and demonstration flag, driven through their controls on an
// emulated board and in demonstration mode.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <array>

#include "check_heart_dialog.h"
#include "check_match_dialog.h"
#include "dialog_fixture.h"
#include "event_dialog_testing.h"
#include "set_heartbeat_dialog.h"
#include "set_match_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using namespace velkpanel::testing;
using namespace std::chrono_literals;
namespace protocol = velk::protocol;
using velk::emu::Fault;

namespace {

// What tells the two dialogs apart, as a test sees it.
struct CheckKind {
    // Row name for the tests that run once per dialog, and the start of the name where a dialog
    // has several rows.
    const char *name;
    // Also picks the dialog: 148 is the heartbeat one, here and wherever a test has to branch.
    int templateId;
    QString caption;
    int checkBox;
    QString checkBoxText;
    // Request code of this dialog's wait, used to make that request fail and to pick it out of the
    // log.
    uint32_t waitCode;
    // Told when the board answers not ready. Other failures get failureMessage.
    QString timeoutMessage;
    QString failureMessage;
    // Pointer to the flag that this dialog must leave alone, so the heartbeat entry names match
    // and the match entry names heartbeat.
    bool DemoAlternation::*otherFlag;  // the other dialog's
};

// The order counts: rows carry an index into this array, and the time-out table writes 0 for
// heartbeat and 1 for match by hand.
const std::array<CheckKind, 2> kKinds{{
    {"heartbeat", 148, "Get Heartbeat Event", 1033, "Heartbeat", protocol::kWaitHeartbeat,
     "Heartbeat Interrupt Timeout!!", "Could Not Wait for Heartbeat Interrupt!!", &DemoAlternation::match},
    {"match", 135, "Check For Match Time", 1010, "Match Condition", protocol::kWaitMatch, "Match Timeout!!",
     "Could Not Wait for Match Time!!", &DemoAlternation::heartbeat},
}};

// The index comes from a row's kind column and must be 0 or 1, as operator[] does not check it.
const CheckKind &kindOf(int index) { return kKinds[static_cast<std::size_t>(index)]; }

// Returned through the common base so that one test body drives either dialog. Any template other
// than 148 opens the match dialog.
std::unique_ptr<InterruptCheckDialog> openCheck(DialogFixture &fixture, const CheckKind &kind) {
    if (kind.templateId == 148) return fixture.open<CVelkCheckHeart>();
    return fixture.open<CVelkCheckMatch>();
}

// One row per dialog.
void addKindRows() {
    // The column is an int and the index is cast to match, because QFETCH needs the very type the
    // column was added with.
    QTest::addColumn<int>("kind");
    for (std::size_t i = 0; i < kKinds.size(); ++i) QTest::newRow(kKinds[i].name) << int(i);
}

// The entire input expected for a wait. The buffer gets its four bytes first because putU32 writes
// in place, and comparing whole inputs checks their length as well as the value.
Bytes timeoutBytes(uint32_t milliseconds) {
    Bytes bytes(4, 0);
    protocol::putU32(bytes.data(), milliseconds);
    return bytes;
}

}  // namespace

// The tests are written once and run for both dialogs: a row gives the index, kindOf() turns it
// into ids, request code and messages, and openCheck() opens the dialog. A fresh fixture per row
// keeps faults, messages and the demonstration turn from carrying over.
class CheckInterruptTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheTimeoutFocusedAndTheBoxClear_data() { addKindRows(); }
    void opensWithTheTimeoutFocusedAndTheBoxClear() {
        QFETCH(int, kind);
        const CheckKind &k = kindOf(kind);
        auto fixture = DialogFixture::live();
        const auto dialog = openCheck(fixture, k);
        QCOMPARE(dialog->templateId(), k.templateId);
        QCOMPARE(dialog->windowTitle(), k.caption);
        QCOMPARE(dialog->buddyLabel(kCheckTimeoutField)->text(), QStringLiteral("Timeout"));
        // The accessible name is compared apart from the label, since a label can be tied to the
        // field without the name being set.
        QCOMPARE(dialog->control(kCheckTimeoutField)->accessibleName(), QStringLiteral("Timeout"));
        QCOMPARE(dialog->controlText(k.checkBox), k.checkBoxText);
        QCOMPARE(dialog->controlText(kCheckTimeoutField), QStringLiteral("0"));
        QVERIFY(!dialog->isChecked(k.checkBox));
        QCOMPARE(dialog->focusWidget(), dialog->control(kCheckTimeoutField));
        QVERIFY(fixture.requests().empty());
    }

    // The board answers while the wait runs off the user interface thread.
    void interruptWithinTheTimeoutTicksTheBox_data() { addKindRows(); }
    void interruptWithinTheTimeoutTicksTheBox() {
        QFETCH(int, kind);
        const CheckKind &k = kindOf(kind);
        auto fixture = DialogFixture::live(0x9070);
        std::chrono::milliseconds comesAfter{};
        // Something has to be armed on the board first, or no interrupt would come. The matching
        // Set dialog does it, and comesAfter records how far the board's clock must then move.
        if (k.templateId == 148) {
            // 50 Hz on the 3 MHz counter: an edge every 20 ms.
            const auto set = fixture.open<CVelkSetHeartbeat>();
            type(*set, 1005, "50");
            click(*set, 1004);
            // An accepted close shows that the value was taken. Without this check a refused
            // setting would show up later as a puzzling time-out.
            QCOMPARE(set->result(), int(QDialog::Accepted));
            comesAfter = 20ms;
        } else {
            // The board opens on 12:34:56; the match is 3 s on.
            const auto set = fixture.open<CVelkSetMatch>();
            type(*set, 1002, "59");
            click(*set, 1004);
            QCOMPARE(set->result(), int(QDialog::Accepted));
            comesAfter = 3s;
        }
        // Leaves out the requests of the Set dialog.
        fixture.board().clearLog();

        const auto dialog = openCheck(fixture, k);
        // 5 s is longer than either 20 ms or 3 s, so the interrupt comes before the time-out in
        // both rows.
        type(*dialog, kCheckTimeoutField, "5");
        // Set up before the click, which does not come back until the wait has ended. The clock
        // moves just far enough for the interrupt.
        duringNextWait(fixture, *dialog, [&] { advanceBoard(fixture, comesAfter); });
        click(*dialog, kCheckButton);

        QVERIFY(dialog->isChecked(k.checkBox));
        QCOMPARE(fixture.messages.texts(), QStringList());
        // One wait went out, and with the full 5000 ms, not the time that was left until the
        // interrupt.
        QCOMPARE(inputsSent(fixture, k.waitCode), std::vector<Bytes>{timeoutBytes(5000)});
        QVERIFY(isOpen(*dialog));
    }

    // Only success ticks the box: a busy driver is a failure like any other.
    void failedWaitClearsTheBoxAndSaysWhy_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("timedOut");
        for (std::size_t i = 0; i < kKinds.size(); ++i) {
            // A QByteArray so that + can join the name and the text after it; two plain C strings
            // cannot be added.
            const QByteArray name = kKinds[i].name;
            QTest::newRow(name + " not ready is the time-out") << int(i) << Fault::NotReady << true;
            QTest::newRow(name + " failed request") << int(i) << Fault::Error << false;
            QTest::newRow(name + " busy driver") << int(i) << Fault::Busy << false;
        }
    }
    void failedWaitClearsTheBoxAndSaysWhy() {
        QFETCH(int, kind);
        QFETCH(Fault, fault);
        QFETCH(bool, timedOut);
        const CheckKind &k = kindOf(kind);
        auto fixture = DialogFixture::live();
        const auto dialog = openCheck(fixture, k);
        click(*dialog, k.checkBox);  // ticked by hand: Check clears it first
        QVERIFY(dialog->isChecked(k.checkBox));
        type(*dialog, kCheckTimeoutField, "1");
        // Armed right before the click and for this wait code alone, so no other request can use
        // it up.
        fixture.board().failNext(1, fault, k.waitCode);
        click(*dialog, kCheckButton);

        QCOMPARE(fixture.messages.texts(), QStringList{timedOut ? k.timeoutMessage : k.failureMessage});
        QCOMPARE(fixture.messages.shown().first().kind, dialogkit::MessageKind::Plain);
        QVERIFY(!dialog->isChecked(k.checkBox));
        // A failed wait is not tried again.
        QCOMPARE(fixture.requestCount(k.waitCode), std::size_t(1));
        QVERIFY(isOpen(*dialog));
        QVERIFY(dialog->isControlEnabled(kCheckButton));
        QVERIFY(dialog->isControlEnabled(kCheckCancelButton));
    }

    // Seconds times 1000 modulo 2^32: 4294968000 - 4294967296 = 704. The text -1 reads as
    // 4294967295, and times 1000 that is 2^32 - 1000 = 4294966296, so a minus sign is taken where
    // letters are refused.
    void timeoutGoesToTheBoardInMillisecondsWrapping_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<uint>("milliseconds");
        QTest::newRow("heartbeat 0") << 0 << "0" << 0u;
        QTest::newRow("heartbeat 4294967 is the last without wrapping") << 0 << "4294967" << 4294967000u;
        QTest::newRow("heartbeat 4294968 wraps to 704") << 0 << "4294968" << 704u;
        QTest::newRow("heartbeat -1 reads modulo 2^32") << 0 << "-1" << 4294966296u;
        QTest::newRow("match 1") << 1 << "1" << 1000u;
        QTest::newRow("match 4294968 wraps to 704") << 1 << "4294968" << 704u;
    }
    void timeoutGoesToTheBoardInMillisecondsWrapping() {
        QFETCH(int, kind);
        QFETCH(QString, seconds);
        QFETCH(uint, milliseconds);
        const CheckKind &k = kindOf(kind);
        auto fixture = DialogFixture::live();
        const auto dialog = openCheck(fixture, k);
        type(*dialog, kCheckTimeoutField, seconds);
        fixture.board().failNext(1, Fault::NotReady, k.waitCode);  // answers at once
        click(*dialog, kCheckButton);
        QCOMPARE(inputsSent(fixture, k.waitCode), std::vector<Bytes>{timeoutBytes(milliseconds)});
        // The forced not ready answer is told as a time-out for every length, the wrapped ones
        // included.
        QCOMPARE(fixture.messages.texts(), QStringList{k.timeoutMessage});
    }

    // A time-out of 0 reaches the board, which has nothing to wait for.
    void zeroTimeoutOnTheBoardTimesOutAtOnce_data() { addKindRows(); }
    void zeroTimeoutOnTheBoardTimesOutAtOnce() {
        QFETCH(int, kind);
        const CheckKind &k = kindOf(kind);
        auto fixture = DialogFixture::live();
        const auto dialog = openCheck(fixture, k);
        // The field still holds the 0 it opened with. Nothing moves the board's clock, so the wait
        // has to end by itself.
        click(*dialog, kCheckButton);
        QCOMPARE(inputsSent(fixture, k.waitCode), std::vector<Bytes>{timeoutBytes(0)});
        QCOMPARE(fixture.messages.texts(), QStringList{k.timeoutMessage});
        QVERIFY(!dialog->isChecked(k.checkBox));
    }

    void lettersInTheTimeoutAreRefusedAndEscapeStillCloses_data() { addKindRows(); }
    void lettersInTheTimeoutAreRefusedAndEscapeStillCloses() {
        QFETCH(int, kind);
        const CheckKind &k = kindOf(kind);
        auto fixture = DialogFixture::live();
        const auto dialog = openCheck(fixture, k);
        type(*dialog, kCheckTimeoutField, "ten");

        click(*dialog, kCheckButton);
        QCOMPARE(fixture.messages.texts(), QStringList{"Please enter a positive integer."});
        // Refused input is shown with an exclamation, unlike a failed wait, whose message is
        // plain.
        QCOMPARE(fixture.messages.shown().first().kind, dialogkit::MessageKind::Exclamation);
        QCOMPARE(dialog->focusWidget(), dialog->control(kCheckTimeoutField));
        // The refused text is selected along with the focus, so the next typing replaces it.
        QCOMPARE(dialog->controlAs<QLineEdit>(kCheckTimeoutField)->selectedText(), QStringLiteral("ten"));
        QCOMPARE(fixture.requestCount(k.waitCode), std::size_t(0));

        click(*dialog, kCheckCancelButton);  // the accepting close reads the fields too
        QCOMPARE(fixture.messages.texts(),
                 (QStringList{"Please enter a positive integer.", "Please enter a positive integer."}));
        QVERIFY(isOpen(*dialog));

        pressEscape(*dialog);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        // Still two messages: Escape did not read the field, which holds the same letters as
        // before.
        QCOMPARE(fixture.messages.texts().size(), 2);
        QVERIFY(fixture.requests().empty());
    }

    // The window system's rules: Return presses the focused push button,
    // and anywhere else gives the accepting close.
    void returnPressesTheFocusedButtonElseCloses_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("focus");
        // True stands for both effects, a dialog that stays open and one wait sent; false for an
        // accepted close with no wait.
        QTest::addColumn<bool>("checks");
        for (std::size_t i = 0; i < kKinds.size(); ++i) {
            const QByteArray name = kKinds[i].name;
            QTest::newRow(name + " in the time-out closes") << int(i) << kCheckTimeoutField << false;
            QTest::newRow(name + " on Check checks") << int(i) << kCheckButton << true;
            QTest::newRow(name + " on Cancel closes") << int(i) << kCheckCancelButton << false;
            // Return on the check box counts as anywhere else and closes, since a check box is not
            // a push button.
            QTest::newRow(name + " on the check box closes") << int(i) << kKinds[i].checkBox << false;
        }
    }
    void returnPressesTheFocusedButtonElseCloses() {
        QFETCH(int, kind);
        QFETCH(int, focus);
        QFETCH(bool, checks);
        const CheckKind &k = kindOf(kind);
        auto fixture = DialogFixture::live();
        const auto dialog = openCheck(fixture, k);
        // A valid number, because the accepting close reads the field and would refuse letters.
        type(*dialog, kCheckTimeoutField, "3");
        // Set for all rows, though just the Check row uses it; there it ends the wait without the
        // clock being moved.
        fixture.board().failNext(1, Fault::NotReady, k.waitCode);
        pressReturn(*dialog, focus);
        QCOMPARE(isOpen(*dialog), checks);
        QCOMPARE(fixture.requestCount(k.waitCode), std::size_t(checks ? 1 : 0));
        if (!checks) QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // In the rows that close, no wait was sent and the forced failure is still pending, so it
        // is dropped.
        fixture.board().clearFaults();
    }

    void closeBoxClosesWithoutReading_data() { addKindRows(); }
    void closeBoxClosesWithoutReading() {
        QFETCH(int, kind);
        auto fixture = DialogFixture::live();
        const auto dialog = openCheck(fixture, kindOf(kind));
        // Text that a reading close would refuse: no message and a closed dialog show that the
        // close box did not look at it.
        type(*dialog, kCheckTimeoutField, "x");
        closeBox(*dialog);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    // While the board holds the wait the dialog paints, shows the wait's
    // progress, and refuses to close; the buttons are off until it returns.
    void dialogPaintsAndRefusesToCloseWhileWaiting_data() { addKindRows(); }
    void dialogPaintsAndRefusesToCloseWhileWaiting() {
        QFETCH(int, kind);
        const CheckKind &k = kindOf(kind);
        auto fixture = DialogFixture::live();
        const auto dialog = openCheck(fixture, k);
        type(*dialog, kCheckTimeoutField, "2");
        // Paints reach only a window the platform has exposed; on a busy
        // machine that can come later than the show.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Built once the window is exposed, when paints can reach it.
        PaintCounter painted(dialog.get());

        WaitSnapshot during, afterCloseAttempts;
        int paintsDuring = 0;
        // Everything to be observed happens inside the callback, while the wait is pending. The
        // first snapshot shows the waiting state, the second that three ways of closing changed
        // nothing. Results go into locals and are compared after the click.
        duringNextWait(fixture, *dialog, [&] {
            during = snapshot(*dialog, {kCheckButton, kCheckCancelButton});
            closeBox(*dialog);
            pressEscape(*dialog);
            pressReturn(*dialog, kCheckTimeoutField);
            afterCloseAttempts = snapshot(*dialog, {kCheckButton, kCheckCancelButton});
            const int before = painted.paints;
            // repaint() paints before it returns, so the counter can be read on the next line.
            // Taking the difference leaves out earlier paints.
            dialog->repaint();
            paintsDuring = painted.paints - before;
            // Last in the callback, because moving on by the full 2 s ends the wait.
            advanceBoard(fixture, 2s);
        });
        click(*dialog, kCheckButton);

        QVERIFY(during.visible);
        QVERIFY(during.busy);
        QVERIFY(during.progressShown);
        QCOMPARE(during.buttonsEnabled, (QList<bool>{false, false}));
        QVERIFY(afterCloseAttempts.visible);
        QCOMPARE(afterCloseAttempts.buttonsEnabled, (QList<bool>{false, false}));
        QVERIFY(paintsDuring > 0);

        // The wait ran its course: the time-out, with everything back.
        QCOMPARE(fixture.messages.texts(), QStringList{k.timeoutMessage});
        // Return pressed during the wait did not start a second one.
        QCOMPARE(fixture.requestCount(k.waitCode), std::size_t(1));
        const WaitSnapshot after = snapshot(*dialog, {kCheckButton, kCheckCancelButton});
        QVERIFY(after.visible);
        QVERIFY(!after.busy);
        QVERIFY(!after.progressShown);
        QCOMPARE(after.buttonsEnabled, (QList<bool>{true, true}));
    }

    // Each dialog's answers alternate over the whole run, across reopening;
    // a time-out of 0 starts the alternation again. Pauses are recorded,
    // not slept.
    void demonstrationAlternatesAcrossReopening_data() { addKindRows(); }
    void demonstrationAlternatesAcrossReopening() {
        QFETCH(int, kind);
        const CheckKind &k = kindOf(kind);
        auto fixture = DialogFixture::demo();
        // Declared ahead of the message handler, which holds it by reference and so follows the
        // reopened dialog. It must be set before a message can come.
        std::unique_ptr<InterruptCheckDialog> dialog;
        QList<bool> enabledAtMessage;
        fixture.messages.onShow([&](const dialogkit::RecordedMessage &) {
            enabledAtMessage.append(dialog->isControlEnabled(kCheckButton));
        });

        // One Check and what must hold after it; messages and pauses are compared as running
        // totals, so an extra one is caught at the step that made it.
        struct Step {
            const char *timeout;
            bool reopenFirst;
            bool ticked;
            bool timeoutMessage;
            std::vector<std::chrono::milliseconds> pauses;  // all so far
        };
        // Steps 1 to 5 alternate tick and time-out across two reopenings, and each time-out adds a
        // pause of the seconds typed. A 0 times out without a pause and makes the tick next. The
        // two zeros in a row tell a restart from a mere flip: two flips after a tick would leave
        // the time-out next, but the last step expects a tick.
        const Step steps[] = {
            {"5", false, true, false, {}},
            {"5", false, false, true, {5000ms}},
            {"5", true, true, false, {5000ms}},
            {"7", false, false, true, {5000ms, 7000ms}},
            {"5", true, true, false, {5000ms, 7000ms}},
            {"0", false, false, true, {5000ms, 7000ms}},
            {"5", false, true, false, {5000ms, 7000ms}},
            {"0", true, false, true, {5000ms, 7000ms}},
            {"0", false, false, true, {5000ms, 7000ms}},
            {"5", false, true, false, {5000ms, 7000ms}},
        };
        dialog = openCheck(fixture, k);
        int messages = 0;
        for (const Step &step : steps) {
            const QString where = QStringLiteral("time-out %1 after %2 messages").arg(step.timeout).arg(messages);
            if (step.reopenFirst) {
                // Escape closes without reading, and the turn must outlive the dialog, so the new
                // one carries on where the old one stopped.
                pressEscape(*dialog);
                QVERIFY(!isOpen(*dialog));
                dialog = openCheck(fixture, k);
            }
            type(*dialog, kCheckTimeoutField, step.timeout);
            click(*dialog, kCheckButton);
            QVERIFY2(dialog->isChecked(k.checkBox) == step.ticked, qPrintable(where));
            if (step.timeoutMessage) ++messages;
            // The list is compared whole: as many time-out messages as steps have asked for so
            // far, and nothing else among them.
            QVERIFY2(fixture.messages.texts() == QStringList(messages, k.timeoutMessage), qPrintable(where));
            QVERIFY2(fixture.pauses() == step.pauses, qPrintable(where));
            QVERIFY2(isOpen(*dialog), qPrintable(where));
        }
        // After ten Checks of this dialog the other one's flag is still clear. The .* operator
        // binds after the member accesses, so k.otherFlag is read first and then applied to the
        // alternation.
        QVERIFY(!(fixture.session().alternation().*k.otherFlag));
        // The time-out is told after the buttons are back.
        for (bool enabled : std::as_const(enabledAtMessage)) QVERIFY(enabled);
        QVERIFY(dialog->isControlEnabled(kCheckButton));
    }

    // The two dialogs keep apart flags: a heartbeat answer does not move the
    // match's turn.
    void eachDialogAlternatesOnItsOwn() {
        // Both dialogs come from one fixture and so share its session; two fixtures could not show
        // whether the flags are apart.
        auto fixture = DialogFixture::demo();
        const auto heart = fixture.open<CVelkCheckHeart>();
        type(*heart, kCheckTimeoutField, "5");
        click(*heart, kCheckButton);
        QVERIFY(heart->isChecked(1033));
        const auto match = fixture.open<CVelkCheckMatch>();
        type(*match, kCheckTimeoutField, "5");
        click(*match, kCheckButton);
        // With a shared flag the heartbeat tick would have used up the turn, and this Check would
        // give a clear box, a message and a 5000 ms pause.
        QVERIFY(match->isChecked(1010));
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(fixture.pauses().empty());
    }
};

// Supplies main() for this test program. The moc output follows because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(CheckInterruptTest)
#include "check_interrupt_test.moc"
