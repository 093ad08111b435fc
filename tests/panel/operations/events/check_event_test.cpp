// Get Time Tag Event: waits for the oldest time tag on an emulated board
// (simulated with the Simulate dialog, pushed as an external event, or none
// coming), flushes the FIFO, and alternates its demonstration answers.
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "check_event_dialog.h"
#include "dialog_fixture.h"
#include "event_dialog_testing.h"
#include "sim_event_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using namespace velkpanel::testing;
using namespace std::chrono_literals;
namespace protocol = velk::protocol;
using velk::emu::Fault;

namespace {

// Texts of the four time fields in the order days, hours, minutes, seconds, as they stand on
// opening and after a Check that yields no event.
const QStringList kCleared{"0", "0", "0", "0"};

// Check with the time-out typed in seconds.
void checkWith(dialogkit::Dialog &dialog, const QString &seconds) {
    // Typing replaces what the field held: the demonstration test types 5 twice and expects a
    // pause of 5000 ms, not 55000. The click comes back after the Check has ended, so callers
    // compare fields and messages straight away.
    type(dialog, kCheckTimeoutField, seconds);
    click(dialog, kCheckButton);
}

// Simulates events with the Simulate dialog, one per delay, the board's
// clock moved on by each delay first.
void simulateEvents(DialogFixture &fixture, std::initializer_list<std::chrono::milliseconds> delays) {
    // The Simulate dialog is opened once for the whole list and closed again by the last click,
    // before the caller opens the dialog under test.
    const auto simulate = fixture.open<CVelkSimEvent>();
    for (const auto delay : delays) {
        // The clock moves before the click, so a delay counts from the previous event, not from
        // the start: {0ms, 1s} puts events at 0 s and 1 s.
        fixture.emulator().clock().advance(delay);
        click(*simulate, 1015);
    }
    click(*simulate, 1014);
}

// The first four bytes of the wait's input hold the time-out in milliseconds. The input must be at
// least that long, so the caller compares its size first.
uint32_t sentTimeout(const velk::emu::LoggedRequest &request) { return protocol::getU32(request.input.data()); }

}  // namespace

// Each test builds its own fixture, so board, messages and demonstration turn start afresh. The
// fixture is declared before the dialog, which makes the dialog the first of the two to be
// destroyed. A slot ending in _data supplies the rows for the slot of the same name, which runs
// once per row.
class CheckEventTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithReadOnlyTimeFieldsAndTheDaysFocused() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkCheckEvent>();
        QCOMPARE(dialog->templateId(), 138);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Get Time Tag Event"));
        QCOMPARE(clockTexts(*dialog), kCleared);
        QCOMPARE(dialog->controlText(kCheckTimeoutField), QStringLiteral("0"));
        for (int id : {kDaysField, kHoursField, kMinutesField, kSecondsField})
            QVERIFY(dialog->controlAs<QLineEdit>(id)->isReadOnly());
        QVERIFY(!dialog->controlAs<QLineEdit>(kCheckTimeoutField)->isReadOnly());
        // The first field takes the focus although it is read-only, so a Return right after
        // opening does not land in the time-out.
        QCOMPARE(dialog->focusWidget(), dialog->control(kDaysField));
        // Opening alone must send nothing; tests that compare the whole request log rely on it.
        QVERIFY(fixture.requests().empty());
    }

    // The shared table goes first because it sets up the columns that the extra row for the
    // time-out fills.
    void fieldsAreNamedByTheirLabels_data() {
        clockFieldLabelTable();
        QTest::newRow("time-out") << kCheckTimeoutField << "Timeout";
    }
    // The helper takes the control and its label from the current row itself, so nothing is
    // fetched here.
    void fieldsAreNamedByTheirLabels() { verifyNamedByRow<CVelkCheckEvent>(); }

    // Events simulated on the board are taken oldest first, each Check one;
    // the board opens on day 61, 12:34:56.000.
    void simulatedEventsAreTakenOldestFirst() {
        auto fixture = DialogFixture::live();
        // The delays add up from 12:34:56.000: the second event falls at 57.5 s, and the third
        // 63.25 s later at 120.75 s past 12:34, which carries into the minutes as 12:36:00.75.
        simulateEvents(fixture, {0ms, 1500ms, 63250ms});
        // Drops the requests made while simulating, so the log holds just what the dialog under
        // test sends.
        fixture.board().clearLog();

        const auto dialog = fixture.open<CVelkCheckEvent>();
        checkWith(*dialog, "1");
        QCOMPARE(clockTexts(*dialog), (QStringList{"61", "12", "34", "56"}));
        checkWith(*dialog, "1");
        QCOMPARE(clockTexts(*dialog), (QStringList{"61", "12", "34", "57.5"}));
        checkWith(*dialog, "1");
        QCOMPARE(clockTexts(*dialog), (QStringList{"61", "12", "36", "0.75"}));
        QVERIFY(fixture.messages.shown().isEmpty());

        checkWith(*dialog, "0");  // the FIFO is empty now
        QCOMPARE(fixture.messages.texts(), QStringList{"Event Timeout!!"});
        QCOMPARE(clockTexts(*dialog), kCleared);
        // Three Checks that found an event and one that did not: a time-out of 0 goes to the board
        // as well.
        QCOMPARE(fixture.requestCount(protocol::kWaitEvent), std::size_t(4));
        QVERIFY(isOpen(*dialog));
    }

    // While the board holds the wait: the three buttons are off, closing is
    // refused, and the wait's progress shows; then the event comes.
    void eventDuringTheWaitIsShown() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkCheckEvent>();
        type(*dialog, kCheckTimeoutField, "2");
        WaitSnapshot during;
        // The callback has to be in place before the click, because the click does not come back
        // until the wait is over. Both attempts to close come before the snapshot, so its visible
        // flag shows that they were refused.
        duringNextWait(fixture, *dialog, [&] {
            closeBox(*dialog);
            pressEscape(*dialog);
            during = snapshot(*dialog, {kCheckButton, kCheckCancelButton, kFlushFifoButton});
            // The clock moves before the push, so the event is stamped 56 + 1.25 = 57.25 s. That
            // is inside the 2 s time-out; moving on by 2 s or more would end the wait without an
            // event.
            fixture.emulator().clock().advance(1250ms);
            fixture.board().pushExternalEvent();
        });
        click(*dialog, kCheckButton);

        QVERIFY(during.visible);
        QVERIFY(during.busy);
        QVERIFY(during.progressShown);
        QCOMPARE(during.buttonsEnabled, (QList<bool>{false, false, false}));
        QCOMPARE(clockTexts(*dialog), (QStringList{"61", "12", "34", "57.25"}));
        QVERIFY(fixture.messages.shown().isEmpty());
        // The same buttons are looked at again after the wait, to show that they were off just
        // while it ran.
        const WaitSnapshot after = snapshot(*dialog, {kCheckButton, kCheckCancelButton, kFlushFifoButton});
        QCOMPARE(after.buttonsEnabled, (QList<bool>{true, true, true}));
        QVERIFY(!after.progressShown);
    }

    // An event is taken first so that the fields hold a time. Without it they would read 0 from
    // the opening on, and the last comparison would prove nothing.
    void noEventWithinTheTimeoutClearsTheFields() {
        auto fixture = DialogFixture::live();
        simulateEvents(fixture, {0ms});
        const auto dialog = fixture.open<CVelkCheckEvent>();
        checkWith(*dialog, "1");
        QCOMPARE(clockTexts(*dialog), (QStringList{"61", "12", "34", "56"}));

        type(*dialog, kCheckTimeoutField, "3");
        // The board's clock is moved on by exactly the 3 s typed, which is enough to run the wait
        // out.
        duringNextWait(fixture, *dialog, [&] { advanceBoard(fixture, 3s); });
        click(*dialog, kCheckButton);
        QCOMPARE(fixture.messages.texts(), QStringList{"Event Timeout!!"});
        QCOMPARE(clockTexts(*dialog), kCleared);
    }

    // A failed wait leaves the record unfilled: the fields stay cleared
    // whatever the status, a busy driver included.
    void failedWaitLeavesTheFieldsCleared_data() {
        // Not ready is the one status told as a time-out; the other two share the failure message.
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("not ready is the time-out") << Fault::NotReady << "Event Timeout!!";
        QTest::newRow("failed request") << Fault::Error << "Cannot wait for event!!";
        QTest::newRow("busy driver") << Fault::Busy << "Cannot wait for event!!";
    }
    void failedWaitLeavesTheFieldsCleared() {
        QFETCH(Fault, fault);
        QFETCH(QString, message);
        auto fixture = DialogFixture::live();
        // Two events are needed: the first fills the fields, the second stays in the FIFO to show
        // that a failed wait takes nothing.
        simulateEvents(fixture, {0ms, 1s});
        const auto dialog = fixture.open<CVelkCheckEvent>();
        checkWith(*dialog, "1");
        QCOMPARE(clockTexts(*dialog), (QStringList{"61", "12", "34", "56"}));

        // Set after the first Check, which has to succeed. It applies to one wait request, so the
        // last Check reaches the FIFO again.
        fixture.board().failNext(1, fault, protocol::kWaitEvent);
        checkWith(*dialog, "1");
        QCOMPARE(fixture.messages.texts(), QStringList{message});
        QCOMPARE(fixture.messages.shown().first().kind, dialogkit::MessageKind::Plain);
        QCOMPARE(clockTexts(*dialog), kCleared);
        QVERIFY(isOpen(*dialog));

        checkWith(*dialog, "1");  // the event the failure did not take
        QCOMPARE(clockTexts(*dialog), (QStringList{"61", "12", "34", "57"}));
    }

    // The seconds are multiplied by 1000 in 32 bits. 4294967 gives 4294967000, just under 2^32 =
    // 4294967296; 4294968 gives 4294968000, which leaves 704 after wrapping.
    void timeoutGoesToTheBoardInMillisecondsWrapping_data() {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<uint>("milliseconds");
        QTest::newRow("0") << "0" << 0u;
        QTest::newRow("3") << "3" << 3000u;
        QTest::newRow("4294967") << "4294967" << 4294967000u;
        QTest::newRow("4294968 wraps to 704") << "4294968" << 704u;
        QTest::newRow("4294969 wraps to 1704") << "4294969" << 1704u;
    }
    void timeoutGoesToTheBoardInMillisecondsWrapping() {
        QFETCH(QString, seconds);
        QFETCH(uint, milliseconds);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkCheckEvent>();
        // The forced answer ends the wait at once, whatever its length; the board's clock need not
        // be moved by up to 4294967 s.
        fixture.board().failNext(1, Fault::NotReady, protocol::kWaitEvent);
        checkWith(*dialog, seconds);
        const auto log = fixture.requests();
        QCOMPARE(log.size(), std::size_t(1));
        QCOMPARE(log[0].code, protocol::kWaitEvent);
        // The whole 16 byte record goes out with the request, though just its first four bytes are
        // compared here.
        QCOMPARE(log[0].input.size(), std::size_t(16));
        QCOMPARE(sentTimeout(log[0]), uint32_t(milliseconds));
    }

    void lettersInTheTimeoutAreRefusedAndEscapeStillCloses() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkCheckEvent>();
        checkWith(*dialog, "soon");
        QCOMPARE(fixture.messages.texts(), QStringList{"Please enter a positive integer."});
        QCOMPARE(dialog->focusWidget(), dialog->control(kCheckTimeoutField));
        // Cancel is the accepting close and reads the fields, so the same text is refused a second
        // time and the dialog stays. Escape rejects without reading, which leaves a way out.
        click(*dialog, kCheckCancelButton);
        QCOMPARE(fixture.messages.texts().size(), 2);
        QCOMPARE(fixture.messages.texts().last(), QStringLiteral("Please enter a positive integer."));
        QVERIFY(isOpen(*dialog));
        pressEscape(*dialog);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(fixture.requests().empty());
    }

    // Flush FIFO asks the board in demonstration mode too; the fields never
    // change.
    void flushFifo_data() {
        QTest::addColumn<int>("model");  // 0: demonstration mode
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("requests");
        // The models without a flush are refused before a request goes out, hence a count of 0
        // along with the message.
        QTest::newRow("0x9070 empties the FIFO") << 0x9070 << false << 1;
        QTest::newRow("0x7100 has no flush") << 0x7100 << true << 0;
        QTest::newRow("0x7000 has no flush") << 0x7000 << true << 0;
        QTest::newRow("demonstration handle") << 0 << true << 0;
    }
    void flushFifo() {
        QFETCH(int, model);
        QFETCH(bool, refused);
        QFETCH(int, requests);
        DialogFixture fixture(model == 0 ? std::nullopt : std::optional<uint16_t>(static_cast<uint16_t>(model)));
        // The first event is for the Check that fills the fields, the second is left for the flush
        // to remove. In demonstration mode the first Check answers with the host's time instead.
        if (!fixture.isDemo()) simulateEvents(fixture, {0ms, 1s});
        const auto dialog = fixture.open<CVelkCheckEvent>();
        checkWith(*dialog, "1");
        const QStringList shown = clockTexts(*dialog);
        // With cleared fields the comparison after the flush could not tell unchanged from
        // emptied.
        QVERIFY(shown != kCleared);
        fixture.messages.clear();

        click(*dialog, kFlushFifoButton);
        QCOMPARE(fixture.messages.texts(), refused ? QStringList{"Cannot Flush FIFO!!"} : QStringList());
        QCOMPARE(clockTexts(*dialog), shown);
        QVERIFY(isOpen(*dialog));
        // The rest needs the board's log and the second simulated event, and the demonstration run
        // has neither.
        if (fixture.isDemo()) return;
        QCOMPARE(fixture.requestCount(protocol::kFlushFifo), std::size_t(requests));

        // The second event is gone only when the flush was done.
        fixture.messages.clear();
        // A time-out of 0 looks without waiting. After a refused flush the second event is still
        // there and is taken silently; after a real one the FIFO is empty and the time-out is
        // told.
        checkWith(*dialog, "0");
        QCOMPARE(fixture.messages.texts(), refused ? QStringList() : QStringList{"Event Timeout!!"});
    }

    // The window system's rules: Return presses the focused push button and
    // anywhere else is the accepting close.
    void returnPressesTheFocusedButtonElseCloses_data() {
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<uint32_t>("request");  // 0: none
        // The time-out is left at its opening 0, a valid number, so the accepting close is not
        // refused when it reads the fields.
        QTest::newRow("in the time-out") << kCheckTimeoutField << true << uint32_t(0);
        QTest::newRow("in the days") << kDaysField << true << uint32_t(0);
        QTest::newRow("on Check") << kCheckButton << false << uint32_t(protocol::kWaitEvent);
        QTest::newRow("on Flush FIFO") << kFlushFifoButton << false << uint32_t(protocol::kFlushFifo);
        QTest::newRow("on Cancel") << kCheckCancelButton << true << uint32_t(0);
    }
    void returnPressesTheFocusedButtonElseCloses() {
        QFETCH(int, focus);
        QFETCH(bool, closes);
        QFETCH(uint32_t, request);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkCheckEvent>();
        pressReturn(*dialog, focus);
        QCOMPARE(!isOpen(*dialog), closes);
        if (closes) QCOMPARE(dialog->result(), int(QDialog::Accepted));
        const auto log = fixture.requests();
        // The whole log is counted, not one code, so a Return that closes must send nothing at
        // all.
        QCOMPARE(log.size(), std::size_t(request != 0 ? 1 : 0));
        if (request != 0) QCOMPARE(log[0].code, request);
    }

    // The answers alternate over the run, across reopening; a time-out of 0
    // starts again. The time-out is told while the buttons are still off.
    void demonstrationAlternatesAcrossReopening() {
        auto fixture = DialogFixture::demo();
        // The demonstration event carries the host's time, so this clock sets the expected fields.
        fixture.clock.setUtc(2023, 7, 4, 9, 8, 7, 250);
        std::unique_ptr<CVelkCheckEvent> dialog = fixture.open<CVelkCheckEvent>();
        QList<QList<bool>> buttonsAtMessage;
        // The handler holds the dialog pointer by reference, so after reopening it looks at the
        // new dialog.
        fixture.messages.onShow([&](const dialogkit::RecordedMessage &) {
            buttonsAtMessage.append(
                snapshot(*dialog, {kCheckButton, kCheckCancelButton, kFlushFifoButton}).buttonsEnabled);
        });
        // 4 July 2023 is day 181 + 4 = 185, and 7 s with 250 ms reads 7.25.
        const QStringList hostTime{"185", "9", "8", "7.25"};

        checkWith(*dialog, "5");
        QCOMPARE(clockTexts(*dialog), hostTime);
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(fixture.pauses().empty());

        // The second answer is the time-out. It comes after a pause of the 5 s typed, which is
        // recorded in the fixture, with the buttons still off.
        checkWith(*dialog, "5");
        QCOMPARE(clockTexts(*dialog), kCleared);
        QCOMPARE(fixture.messages.texts(), QStringList{"Event Timeout!!"});
        QCOMPARE(fixture.pauses(), std::vector<std::chrono::milliseconds>{5000ms});
        QCOMPARE(buttonsAtMessage, (QList<QList<bool>>{{false, false, false}}));
        QVERIFY(dialog->isControlEnabled(kCheckButton));

        pressEscape(*dialog);
        dialog = fixture.open<CVelkCheckEvent>();
        checkWith(*dialog, "5");
        QCOMPARE(clockTexts(*dialog), hostTime);

        // A time-out of 0 ends without a pause: the count stays at 1, and the buttons are on when
        // the message comes.
        checkWith(*dialog, "0");
        QCOMPARE(clockTexts(*dialog), kCleared);
        QCOMPARE(fixture.messages.texts(), (QStringList{"Event Timeout!!", "Event Timeout!!"}));
        QCOMPARE(fixture.pauses().size(), std::size_t(1));
        QCOMPARE(buttonsAtMessage.last(), (QList<bool>{true, true, true}));

        // The last event answer made the time-out next in turn. Had the 0 left that turn alone,
        // this Check would time out instead.
        checkWith(*dialog, "5");
        QCOMPARE(clockTexts(*dialog), hostTime);
        QCOMPARE(fixture.messages.texts().size(), 2);
    }

    // Day 366 comes from a leap year's last day (every year divisible by 4),
    // and the next Check reads it back without complaint.
    void demonstrationDay366ReadsBack_data() {
        QTest::addColumn<int>("year");
        QTest::newRow("2024") << 2024;
        // 2100 is no leap year in the Gregorian calendar, but it is divisible by 4, so its last
        // day is expected as 366 too.
        QTest::newRow("2100") << 2100;
    }
    void demonstrationDay366ReadsBack() {
        QFETCH(int, year);
        auto fixture = DialogFixture::demo();
        fixture.clock.setUtc(uint16_t(year), 12, 31, 23, 59, 59, 999);
        const auto dialog = fixture.open<CVelkCheckEvent>();
        checkWith(*dialog, "1");
        QCOMPARE(clockTexts(*dialog), (QStringList{"366", "23", "59", "59.999"}));
        // This Check starts with 366 in the days field. A complaint about its range would add to
        // the messages or stop the Check, and then the 1000 ms pause would be absent.
        checkWith(*dialog, "1");
        QCOMPARE(fixture.messages.texts(), QStringList{"Event Timeout!!"});
        QCOMPARE(fixture.pauses(), std::vector<std::chrono::milliseconds>{1000ms});
    }
};

// Supplies main() and runs the slots. The moc output is included after it because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(CheckEventTest)
#include "check_event_test.moc"
