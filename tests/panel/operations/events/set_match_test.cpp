// Set Match Time: opens on the board's time (the host's UTC time in
// demonstration mode), sends the match the user typed, leaves the ranges to
// the library, and runs Set on Return wherever the focus is.
#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include "dialog_fixture.h"
#include "event_dialog_testing.h"
#include "set_match_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using namespace velkpanel::testing;
using namespace std::chrono_literals;
namespace protocol = velk::protocol;
using velk::emu::Fault;

namespace {

// Drives the Set Match Time dialog and checks the time it opens with, the requests that reach the
// emulated board, the messages and how the dialog closes. A live fixture supplies the time from
// the board's virtual clock, a demonstration one from the fixture's host clock, so a test that
// needs a certain time moves or sets that clock before it opens the dialog. After that the tests
// change fields, run Set or close, and compare the match requests with bytes built by matchBytes.
constexpr int kType = 1006;
constexpr int kSet = 1004;
constexpr int kCancel = 1005;

// Looks at match requests alone, because opening the dialog on a board already sends a time
// request and the list of all requests is therefore not empty.
std::vector<Bytes> matchesSent(DialogFixture &fixture) { return inputsSent(fixture, protocol::kMatchTime); }

// The 12-byte match request: type, 3 bytes of 0, microseconds (LE), minutes,
// hours, day (LE).
Bytes matchBytes(uint8_t type, uint32_t micros, uint8_t minutes, uint8_t hours, uint16_t day) {
    Bytes bytes(12, 0);
    bytes[0] = type;
    // Seconds and their fraction travel as one number: 7.25 s is 7,250,000 microseconds,
    // 0x006EA050, stored as 50 A0 6E 00.
    protocol::putU32(bytes.data() + 4, micros);
    bytes[8] = minutes;
    bytes[9] = hours;
    // The day needs two bytes, as it can exceed 255: day 366 is 0x016E, stored as 6E 01.
    protocol::putU16(bytes.data() + 10, day);
    return bytes;
}

}  // namespace

class SetMatchTest : public QObject {
    Q_OBJECT

private slots:
    // The board opens on 2024-03-01 12:34:56.000 (day 61); its seconds are
    // cut to whole seconds.
    void opensOnTheBoardsTimeOfYear_data() {
        QTest::addColumn<int>("laterMs");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("on the second") << 0 << QStringList{"61", "12", "34", "56"};
        // 56.000 s + 1.750 s = 57.750 s, shown as 57; rounding would give 58.
        QTest::newRow("fraction dropped") << 1750 << QStringList{"61", "12", "34", "57"};
        // 59.999 s has to show as 59, because rounding up would put 60 in the seconds field, a
        // value the library refuses.
        QTest::newRow("just before the minute") << 3999 << QStringList{"61", "12", "34", "59"};
        // 41,104,000 ms is 11 h 25 min 4 s, exactly what is missing from 12:34:56 to midnight, so
        // the day moves from 61 to 62 and the rest becomes 0.
        QTest::newRow("next day") << 41104000 << QStringList{"62", "0", "0", "0"};
    }
    void opensOnTheBoardsTimeOfYear() {
        QFETCH(int, laterMs);
        QFETCH(QStringList, fields);
        auto fixture = DialogFixture::live();
        // The clock is moved before the dialog opens, since the fields are filled from the board's
        // time at that point.
        fixture.emulator().clock().advance(std::chrono::milliseconds(laterMs));
        const auto dialog = fixture.open<CVelkSetMatch>();
        QCOMPARE(dialog->templateId(), 133);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Set Match Time"));
        QCOMPARE(clockTexts(*dialog), fields);
        QCOMPARE(dialog->controlText(kType), QStringLiteral("Start"));
        QCOMPARE(dialog->focusWidget(), dialog->control(kDaysField));
        // The time is asked for once on opening.
        QCOMPARE(fixture.requestCount(protocol::kTime), std::size_t(1));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void fieldsAreNamedByTheirLabels_data() {
        // Has to come first: it sets up the table's columns, which the row below then fills for
        // the one field that is not part of the clock.
        clockFieldLabelTable();
        QTest::newRow("match type") << kType << "Match Type";
    }
    void fieldsAreNamedByTheirLabels() { verifyNamedByRow<CVelkSetMatch>(); }

    // Demonstration mode: the host's UTC time of day with whole seconds, and
    // its day of the year with every fourth year a leap year.
    void demonstrationOpensOnTheHostsUtcTime_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("last day of a leap year") << 2024 << 12 << 31 << QStringList{"366", "23", "59", "58"};
        // 31 + 28 + 1 = 60; the same date in a leap year is day 61.
        QTest::newRow("1 March of a common year") << 2023 << 3 << 1 << QStringList{"60", "23", "59", "58"};
        // 31 + 29 + 1 = 61. The Gregorian calendar has no 29 February in 2100 and would give 60,
        // so this row pins the simpler rule of every fourth year.
        QTest::newRow("2100 counts as leap") << 2100 << 3 << 1 << QStringList{"61", "23", "59", "58"};
        QTest::newRow("1 January") << 2025 << 1 << 1 << QStringList{"1", "23", "59", "58"};
    }
    void demonstrationOpensOnTheHostsUtcTime() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QStringList, fields);
        auto fixture = DialogFixture::demo();
        // The 999 ms check that the fraction is dropped here as well: the seconds must show 58,
        // not 59.
        fixture.clock.setUtc(uint16_t(year), uint16_t(month), uint16_t(day), 23, 59, 58, 999);
        const auto dialog = fixture.open<CVelkSetMatch>();
        QCOMPARE(clockTexts(*dialog), fields);
        QCOMPARE(dialog->controlText(kType), QStringLiteral("Start"));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    // A call would fail on the demonstration handle and say so.
    void demonstrationSetClosesWithoutACall() {
        auto fixture = DialogFixture::demo();
        const auto dialog = fixture.open<CVelkSetMatch>();
        // With a board, 75 minutes is refused by the library. Here no call is made, so the value
        // passes, and the check at the end finds it in the dialog's member.
        type(*dialog, kMinutesField, "75");
        click(*dialog, kSet);
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->minutes, uint8_t(75));
    }

    // Without the board's time the fields stay 0 and no type is chosen, so
    // Set asks for one until the user picks it.
    void unreadableBoardTimeLeavesNoMatchType() {
        auto fixture = DialogFixture::live();
        // Armed before the dialog opens, because the time request is sent while it opens. Only
        // that one request fails.
        fixture.board().failNext(1, Fault::Error, protocol::kTime);
        const auto dialog = fixture.open<CVelkSetMatch>();
        QCOMPARE(fixture.messages.texts(), QStringList{"Couldn't receive time from board!!"});
        QCOMPARE(clockTexts(*dialog), (QStringList{"0", "0", "0", "0"}));
        // -1 means no entry is chosen, unlike a normal opening, which chooses Start.
        QCOMPARE(dialog->selectedIndex(kType), -1);
        QCOMPARE(dialog->focusWidget(), dialog->control(kDaysField));

        typeClock(*dialog, {"100", "5", "6", "7.25"});
        click(*dialog, kSet);
        // The second click shows that the first refusal did not quietly choose a type: the same
        // message comes again and still nothing is sent.
        click(*dialog, kSet);
        QCOMPARE(fixture.messages.texts(),
                 (QStringList{"Couldn't receive time from board!!", "Invalid Match Type!!", "Invalid Match Type!!"}));
        QVERIFY(matchesSent(fixture).empty());
        QVERIFY(isOpen(*dialog));

        // Choosing a type is all that was missing. The clock entries typed before the two refusals
        // are still there and are sent as they were.
        choose(*dialog, kType, "Stop");
        click(*dialog, kSet);
        QCOMPARE(matchesSent(fixture), std::vector<Bytes>{matchBytes(1, 7250000, 6, 5, 100)});
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    void setSendsTheMatchAndCloses_data() {
        QTest::addColumn<QString>("matchType");
        QTest::addColumn<QStringList>("typed");  // days, hours, minutes, seconds
        QTest::addColumn<Bytes>("sent");
        QTest::newRow("start") << "Start" << QStringList{"100", "5", "6", "7.25"} << matchBytes(0, 7250000, 6, 5, 100);
        // The largest value each field can take. 59.999999 s must arrive as 59,999,999
        // microseconds; rounding up to 60,000,000 would leave the range.
        QTest::newRow("stop, the last instant of a leap year")
            << "Stop" << QStringList{"366", "23", "59", "59.999999"} << matchBytes(1, 59999999, 59, 23, 366);
        // Blanks before a number are skipped and reading stops at the first character that does
        // not belong to it, so "1h" gives 1 hour and "3s" gives 3 s, or 3,000,000 microseconds.
        QTest::newRow("blanks and trailing text")
            << "Start" << QStringList{" 7", "1h", "2 ", "3s"} << matchBytes(0, 3000000, 2, 1, 7);
    }
    void setSendsTheMatchAndCloses() {
        QFETCH(QString, matchType);
        QFETCH(QStringList, typed);
        QFETCH(Bytes, sent);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetMatch>();
        choose(*dialog, kType, matchType);
        typeClock(*dialog, typed);
        click(*dialog, kSet);
        QCOMPARE(matchesSent(fixture), std::vector<Bytes>{sent});
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // The dialog checks no ranges of its own: the library refuses what is out
    // of range (nothing sent). Only what does not read as its field kind is
    // the dialog's.
    void refusedEntriesKeepTheDialogOpen_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("requests");
        QTest::newRow("75 minutes") << kMinutesField << "75"
                                    << "Could not set match time!!" << false << 0;
        QTest::newRow("24 hours") << kHoursField << "24"
                                  << "Could not set match time!!" << false << 0;
        QTest::newRow("day 367") << kDaysField << "367"
                                 << "Could not set match time!!" << false << 0;
        // The text reads as an integer and wraps to 65535 in the 16-bit day, so it passes the
        // dialog and is left for the library to refuse.
        QTest::newRow("day -1 is 65535") << kDaysField << "-1"
                                         << "Could not set match time!!" << false << 0;
        QTest::newRow("60 seconds") << kSecondsField << "60"
                                    << "Could not set match time!!" << false << 0;
        // 300 does not fit the 8-bit hours, so the dialog itself refuses it, whereas 24 fits and
        // gets as far as the library.
        QTest::newRow("300 hours") << kHoursField << "300"
                                   << "Please enter an integer between 0 and 255." << false << 0;
        QTest::newRow("seconds in letters") << kSecondsField << "half"
                                            << "Please enter a number." << false << 0;
        QTest::newRow("days in letters") << kDaysField << "x"
                                         << "Please enter an integer." << false << 0;
        // 35 minutes is in range, so the request does reach the board and the fault is what makes
        // it fail.
        QTest::newRow("busy driver") << kMinutesField << "35"
                                     << "Could not set match time!!" << true << 1;
    }
    void refusedEntriesKeepTheDialogOpen() {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, busy);
        QFETCH(int, requests);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetMatch>();
        // The other fields keep the board's time, day 61 at 12:34:56, and the type stays Start, so
        // a refusal can only come from this entry or from the fault.
        type(*dialog, field, text);
        if (busy) fixture.board().failNext(1, Fault::Busy, protocol::kMatchTime);
        click(*dialog, kSet);
        QCOMPARE(fixture.messages.texts(), QStringList{message});
        QCOMPARE(fixture.requestCount(protocol::kMatchTime), std::size_t(requests));
        QVERIFY(isOpen(*dialog));
        QCOMPARE(dialog->controlText(field), text);
        // Messages that begin with "Please" come from reading a field, and they return the focus
        // to it. The library's refusal has one message for every field, so no focus is expected
        // there.
        if (message.startsWith("Please")) QCOMPARE(dialog->focusWidget(), dialog->control(field));
    }

    void returnRunsSetWhereverTheFocusIs_data() {
        QTest::addColumn<int>("focus");
        QTest::newRow("days") << kDaysField;
        QTest::newRow("hours") << kHoursField;
        QTest::newRow("minutes") << kMinutesField;
        QTest::newRow("seconds") << kSecondsField;
        QTest::newRow("match type") << kType;
        QTest::newRow("Set") << kSet;
        QTest::newRow("Cancel") << kCancel;
    }
    void returnRunsSetWhereverTheFocusIs() {
        QFETCH(int, focus);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetMatch>();
        type(*dialog, kSecondsField, "30");
        pressReturn(*dialog, focus);
        // Just the seconds were typed: 30 s is 30,000,000 microseconds. Day 61, 12 hours, 34
        // minutes and type 0 for Start are what the dialog opened with.
        QCOMPARE(matchesSent(fixture), std::vector<Bytes>{matchBytes(0, 30000000, 34, 12, 61)});
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    void cancelReadsTheFieldsEscapeAndCloseBoxDoNot_data() {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("result");
        // 24 is no valid hour, but it fits in 8 bits and so reads as a field value. Cancel asks
        // for no more than that and closes; 300 in the next row does not fit and keeps the dialog
        // open.
        QTest::newRow("Cancel, fields read") << "24"
                                             << "cancel" << true << int(QDialog::Accepted);
        QTest::newRow("Cancel, 300 hours") << "300"
                                           << "cancel" << false << 0;
        QTest::newRow("Escape, 300 hours") << "300"
                                           << "escape" << true << int(QDialog::Rejected);
        QTest::newRow("close box, 300 hours") << "300"
                                              << "close box" << true << int(QDialog::Rejected);
    }
    void cancelReadsTheFieldsEscapeAndCloseBoxDoNot() {
        QFETCH(QString, hours);
        QFETCH(QString, how);
        QFETCH(bool, closes);
        QFETCH(int, result);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetMatch>();
        type(*dialog, kHoursField, hours);
        closeBy(*dialog, how, kCancel);
        QCOMPARE(!isOpen(*dialog), closes);
        // The result is compared only for a dialog that closed; the 0 in the row that stays open
        // has no meaning.
        if (closes) QCOMPARE(dialog->result(), result);
        QCOMPARE(fixture.messages.texts(),
                 closes ? QStringList() : QStringList{"Please enter an integer between 0 and 255."});
        QVERIFY(matchesSent(fixture).empty());
    }
};

QTEST_MAIN(SetMatchTest)
#include "set_match_test.moc"
