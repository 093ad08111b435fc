// Set Time (dialog 130): pre-filled with the board's time of year, sets the
// typed one, takes the board's own year along on the boards that carry it,
// and closes without setting in demonstration mode.
#include <QtTest>

#include "set_time_dialog.h"
#include "time_test_support.h"
#include "velk_protocol.h"

using namespace velkpanel;
using namespace velkpanel::testing;
using velk::emu::Fault;
namespace protocol = velk::protocol;

namespace {

// Drives the dialog against an emulated board and judges it by three results: the messages shown,
// whether the dialog is still open, and the requests the board logged. A test builds a fixture,
// prepares the board or the clock, opens the dialog, fills the clock fields and then leaves by
// button or key. A failure of the opening read has to be armed before the dialog opens, because
// that is when a live dialog asks for the time. Each _data slot feeds the slot of the same name,
// which starts from a new fixture for every row.
constexpr int kSet = 1004, kCancel = 1005;

std::vector<velk::emu::LoggedRequest> setTimeRequests(DialogFixture &fixture) {
    return requestsOf(fixture, protocol::kSetTime);
}

// Asks the board through the library, not the dialog, so tests count or copy the logged requests
// before calling this. When the read fails the date stays zeroed, and a comparison with a real
// year then fails in the test.
VelkDate boardDate(DialogFixture &fixture) {
    VelkDate date{};
    if (VELK_getDate(fixture.session().board().get(), &date) != VELK_SUCCESS) qWarning("date read failed");
    return date;
}

}  // namespace

class SetTimeTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheBoardsTimeInWholeSeconds() {
        auto fixture = DialogFixture::live();
        // The last argument is 5.75 seconds in microseconds. The field must show 5, so the
        // fraction is cut off; rounding would give 6.
        fixture.board().setTimeOfYear(45, 13, 7, 5'750'000);
        const auto dialog = fixture.open<CVelkSetTime>();
        QCOMPARE(clockTexts(*dialog), (QStringList{"45", "13", "7", "5"}));
        QCOMPARE(dialog->focusWidget(), dialog->control(kDaysField));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void setSendsTheTypedTimeAndCloses() {
        auto fixture = DialogFixture::live(0x9051);
        const auto dialog = fixture.open<CVelkSetTime>();
        // Four different values, so that two swapped fields would show up in the request. 300 days
        // does not fit one byte, which checks that both bytes of the day count are sent.
        typeClock(*dialog, {"300", "22", "45", "59"});
        click(*dialog, kSet);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(fixture.messages.shown().isEmpty());
        const auto sets = setTimeRequests(fixture);
        // Has to come before sets[0] is touched: a failed QCOMPARE returns from the slot, so an
        // empty list is not indexed.
        QCOMPARE(sets.size(), std::size_t(1));
        // The request holds the model flag at byte 0, seconds as 32 bits from byte 4, minutes at
        // 8, hours at 9 and days as 16 bits from byte 10. The order runs from small unit to large,
        // the reverse of the fields on screen.
        const uint8_t *b = sets[0].input.data();
        QCOMPARE(b[0], uint8_t(1));  // the model flag of 0x9051
        QCOMPARE(protocol::getU32(b + 4), uint32_t(59));
        QCOMPARE(b[8], uint8_t(45));
        QCOMPARE(b[9], uint8_t(22));
        QCOMPARE(protocol::getU16(b + 10), uint16_t(300));
        QCOMPARE(fixture.requestCount(protocol::kDate), std::size_t(0));  // this model takes no year
    }

    // A field that does not read stops the setting with the framework's
    // message; a value the library refuses gives the dialog's. Either way
    // nothing is sent and the dialog stays open with what was typed.
    void refusedValuesSendNothing_data() {
        // The message tells which stage refused the value. "24" fits a byte, so the field reads
        // and the library refuses it; "256" does not fit, so the reading stops before the library
        // is asked.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("hours 24") << kHoursField << "24"
                                  << "Unable to set time!!";
        QTest::newRow("hours 256") << kHoursField << "256"
                                   << "Please enter an integer between 0 and 255.";
        QTest::newRow("hours ab") << kHoursField << "ab"
                                  << "Please enter an integer between 0 and 255.";
        // -1 wraps to 255 in a byte, passes the reading stage and is then refused as an hour,
        // hence the dialog's message and not the byte range one.
        QTest::newRow("hours -1 reads as 255") << kHoursField << "-1"
                                               << "Unable to set time!!";
        QTest::newRow("days 367") << kDaysField << "367"
                                  << "Unable to set time!!";
        // Days go up to 366 and are not read as a byte, so the message for an unreadable day count
        // names no range.
        QTest::newRow("days empty") << kDaysField << ""
                                    << "Please enter an integer.";
        QTest::newRow("minutes 60") << kMinutesField << "60"
                                    << "Unable to set time!!";
        QTest::newRow("seconds 60") << kSecondsField << "60"
                                    << "Unable to set time!!";
        QTest::newRow("seconds x") << kSecondsField << "x"
                                   << "Please enter an integer between 0 and 255.";
    }
    void refusedValuesSendNothing() {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetTime>();
        // One field is changed and the others keep the time read at opening, so the refusal can be
        // put down to this field.
        type(*dialog, field, text);
        click(*dialog, kSet);
        // Compares the whole list, so a second message after the first would fail too.
        QCOMPARE(fixture.messages.texts(), QStringList{message});
        QVERIFY(isOpen(*dialog));
        QCOMPARE(dialog->controlText(field), text);
        QVERIFY(setTimeRequests(fixture).empty());
        // Only a reading failure is expected to put the focus on the field at fault. After a
        // refusal by the library the focus is left unchecked.
        if (message.startsWith(QStringLiteral("Please"))) QCOMPARE(dialog->focusWidget(), dialog->control(field));
    }

    void minusOneHoursIsReadAs255() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetTime>();
        type(*dialog, kHoursField, "-1");
        click(*dialog, kSet);
        // The member keeps the value that was read although the setting was refused: -1 modulo 256
        // is 255.
        QCOMPARE(dialog->hours, uint8_t(255));
    }

    void failedRequestKeepsTheDialogOpen() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetTime>();
        // The typed time is valid, so the message can come only from the request the board fails.
        // It is the same text as for a value the library refuses.
        fixture.board().failNext(1, Fault::Busy, protocol::kSetTime);
        typeClock(*dialog, {"10", "1", "2", "3"});
        click(*dialog, kSet);
        QCOMPARE(fixture.messages.texts(), QStringList{"Unable to set time!!"});
        QVERIFY(isOpen(*dialog));
        // The typed values must survive the failure; reading the board's time again here would
        // wipe them out.
        QCOMPARE(clockTexts(*dialog), (QStringList{"10", "1", "2", "3"}));
    }

    // The boards whose set-time carries the year get their own year back
    // (read just before), so their calendar stays where it was; the host's
    // UTC year when that read fails. Other boards are not asked for a date.
    void yearGoesWithTheTimeOnBoardsThatTakeIt_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("dateFails");
        QTest::addColumn<int>("sentYear");  // 0: none sent, no date read
        QTest::newRow("0x7000, board's year") << 0x7000 << false << 2031;
        QTest::newRow("0x7100, board's year") << 0x7100 << false << 2031;
        // Board and host have different years, 2031 and 2037, so the year sent shows which of the
        // two was used.
        QTest::newRow("0x7000, date read fails: host's year") << 0x7000 << true << 2037;
        QTest::newRow("0x9070 takes no year") << 0x9070 << false << 0;
    }
    void yearGoesWithTheTimeOnBoardsThatTakeIt() {
        QFETCH(int, model);
        QFETCH(bool, dateFails);
        QFETCH(int, sentYear);
        auto fixture = DialogFixture::live(uint16_t(model));
        fixture.clock.setUtc(2037, 6, 15, 10, 0, 0);
        fixture.board().setYear(2031);
        const auto dialog = fixture.open<CVelkSetTime>();
        // Just one failure is armed and the dialog's own date read uses it up. The later
        // boardDate() call needs its read to succeed.
        if (dateFails) fixture.board().failNext(1, Fault::Error, protocol::kDate);
        typeClock(*dialog, {"100", "12", "0", "0"});
        click(*dialog, kSet);
        QVERIFY(!isOpen(*dialog));
        QVERIFY(fixture.messages.shown().isEmpty());

        // A copy taken now, before boardDate() sends requests of its own. The checks on the last
        // two entries depend on that.
        const auto log = fixture.requests();
        QVERIFY(!log.empty());
        QCOMPARE(log.back().code, uint32_t(protocol::kSetTime));
        if (sentYear == 0) {
            QCOMPARE(fixture.requestCount(protocol::kDate), std::size_t(0));
            QCOMPARE(boardDate(fixture).year, uint16_t(2031));
            return;
        }
        // Guards the index below: the size is unsigned, so with one entry size() - 2 would wrap to
        // a huge number.
        QVERIFY(log.size() >= 2);
        QCOMPARE(log[log.size() - 2].code, uint32_t(protocol::kDate));
        // The year follows the day count as 16 bits at byte 12.
        QCOMPARE(protocol::getU16(log.back().input.data() + 12), uint16_t(sentYear));
        // In the row with the failed read the board's calendar moves from 2031 to the host's 2037;
        // in the other rows that get here it stays at 2031.
        QCOMPARE(boardDate(fixture).year, uint16_t(sentYear));
    }

    void returnRunsSetWhereverTheFocusIs_data() {
        QTest::addColumn<int>("focus");
        // The telling row: a focused push button would normally take Return for itself.
        QTest::newRow("Cancel") << kCancel;
        QTest::newRow("Set") << kSet;
        QTest::newRow("Days") << kDaysField;
        QTest::newRow("Seconds") << kSecondsField;
    }
    void returnRunsSetWhereverTheFocusIs() {
        QFETCH(int, focus);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetTime>();
        typeClock(*dialog, {"7", "6", "5", "4"});
        pressReturn(*dialog, focus);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The result alone cannot tell Set from Cancel, since both end with Accepted. The one
        // logged request proves that Set ran.
        QCOMPARE(setTimeRequests(fixture).size(), std::size_t(1));
    }

    // Cancel ends with OK at once, reading nothing; Esc and the close box
    // end with Cancel.
    void waysOutSetNothing_data() {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("result");
        QTest::newRow("Cancel") << Way::Button << int(QDialog::Accepted);
        QTest::newRow("Esc") << Way::Escape << int(QDialog::Rejected);
        QTest::newRow("close box") << Way::CloseBox << int(QDialog::Rejected);
    }
    void waysOutSetNothing() {
        QFETCH(Way, way);
        QFETCH(int, result);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetTime>();
        // Text that cannot be read as hours, so a way out that did read the fields would show a
        // message and fail the test.
        type(*dialog, kHoursField, "ab");
        // The id matters to the button row alone; leave() ignores it for Esc and the close box.
        leave(*dialog, way, kCancel);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), result);
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(setTimeRequests(fixture).empty());
    }

    void failedOpeningReadLeavesEmptyFieldsThatSetCannotRead() {
        auto fixture = DialogFixture::live();
        // Armed before open(), which makes the read that is to fail.
        fixture.board().failNext(1, Fault::NotReady, protocol::kTime);
        const auto dialog = fixture.open<CVelkSetTime>();
        QCOMPARE(clockTexts(*dialog), (QStringList{"", "", "", ""}));
        click(*dialog, kSet);
        // Four fields are empty but one message follows the opening one. It is the text of the
        // Days field, so reading starts there and stops at the first field that fails.
        QCOMPARE(fixture.messages.texts(),
                 (QStringList{"Couldn't receive time from board!!", "Please enter an integer."}));
        QVERIFY(isOpen(*dialog));
        QVERIFY(setTimeRequests(fixture).empty());
    }

    void demonstrationOpensWithTheHostsUtcTime() {
        auto fixture = DialogFixture::demo();
        // The 999 after the seconds must not round 58 up to 59.
        fixture.clock.setUtc(2100, 12, 31, 23, 59, 58, 999);
        const auto dialog = fixture.open<CVelkSetTime>();
        QCOMPARE(clockTexts(*dialog), (QStringList{"366", "23", "59", "58"}));
    }

    // Nothing is read or set: even nonsense closes the dialog.
    void demonstrationSetClosesWhateverTheFieldsHold_data() {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("id");
        QTest::newRow("Set") << Way::Button << kSet;
        QTest::newRow("Return in Hours") << Way::ReturnIn << kHoursField;
    }
    void demonstrationSetClosesWhateverTheFieldsHold() {
        QFETCH(Way, way);
        QFETCH(int, id);
        auto fixture = DialogFixture::demo();
        const auto dialog = fixture.open<CVelkSetTime>();
        // Each text is unreadable in its own way: letters, too large for a byte, empty, and a sign
        // without digits. On a live board the first would already stop the setting.
        typeClock(*dialog, {"ab", "999", "", "-x"});
        leave(*dialog, way, id);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void fieldsAreEditableAndNamedByTheirLabels_data() { clockFieldLabelTable(); }
    void fieldsAreEditableAndNamedByTheirLabels() {
        // The helper fetches the row's id and label itself and opens the dialog in demonstration
        // mode. The false says that the fields must accept typing.
        verifyFieldLabelRow<CVelkSetTime>(QStringLiteral("Set Time"), false);
    }
};

QTEST_MAIN(SetTimeTest)
#include "set_time_test.moc"
