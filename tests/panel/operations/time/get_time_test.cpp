// Retrieve Time (dialog 131): the board's time of year when it opens and on
// "Retrieve", the host's UTC time in demonstration mode, and the ways out.
#include <QtTest>

#include "get_time_dialog.h"
#include "time_test_support.h"
#include "velk_protocol.h"

using namespace velkpanel;
using namespace velkpanel::testing;
using velk::emu::Fault;
namespace protocol = velk::protocol;

namespace {

// The two buttons; the tests press them by these ids, which must agree with the dialog's own.
constexpr int kRetrieve = 1004, kCancel = 1005;

}  // namespace

// Live tests set the emulated board's time and demonstration tests set the fixture's clock. Both
// must be done before opening or before Retrieve, since the fields change at those two moments and
// do not follow the source in between.
class GetTimeTest : public QObject {
    Q_OBJECT

private slots:
    void opensShowingTheBoardsTime_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        // Seconds and their fraction travel as one whole number of microseconds, so 5'250'000
        // stands for 5.25 seconds.
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("day 45 13:07:05.25")
            << 45 << 13 << 7 << qint64(5'250'000) << QStringList{"45", "13", "7", "5.25"};
        // All six decimals have to survive: 59'999'999 microseconds must show as 59.999999 and not
        // round up to 60.
        QTest::newRow("last microsecond of a leap year")
            << 366 << 23 << 59 << qint64(59'999'999) << QStringList{"366", "23", "59", "59.999999"};
        // Days count from 1 while hours, minutes and seconds start at 0, and a zero second shows
        // as a plain "0" without decimals.
        QTest::newRow("first instant of the year") << 1 << 0 << 0 << qint64(0) << QStringList{"1", "0", "0", "0"};
    }
    void opensShowingTheBoardsTime() {
        QFETCH(int, day);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(qint64, micros);
        QFETCH(QStringList, shown);
        auto fixture = DialogFixture::live();
        fixture.board().setTimeOfYear(day, hours, minutes, micros);
        const auto dialog = fixture.open<CVelkGetTime>();
        QCOMPARE(clockTexts(*dialog), shown);
        // Checks the number behind the text too: 5'250'000 / 1e6 is 5.25.
        QCOMPARE(dialog->seconds, double(micros) / 1e6);
        QCOMPARE(fixture.requestCount(protocol::kTime), std::size_t(1));
        QVERIFY(fixture.messages.shown().isEmpty());
        QCOMPARE(dialog->focusWidget(), dialog->control(kRetrieve));
    }

    // "Retrieve" by click, or by Return while it has the focus: one more read each.
    void retrieveReadsAgain_data() {
        QTest::addColumn<Way>("way");
        QTest::newRow("click") << Way::Button;
        QTest::newRow("Return on the focused button") << Way::ReturnIn;
    }
    void retrieveReadsAgain() {
        QFETCH(Way, way);
        auto fixture = DialogFixture::live();
        fixture.board().setTimeOfYear(45, 13, 7, 5'250'000);
        const auto dialog = fixture.open<CVelkGetTime>();
        // All four parts differ from the first time, so a field that was not refreshed would show.
        fixture.board().setTimeOfYear(200, 8, 30, 12'500'000);
        leave(*dialog, way, kRetrieve);
        QCOMPARE(clockTexts(*dialog), (QStringList{"200", "8", "30", "12.5"}));
        // The opening read plus one for Retrieve; a Return handled twice would make three.
        QCOMPARE(fixture.requestCount(protocol::kTime), std::size_t(2));
        QVERIFY(isOpen(*dialog));
    }

    void failedRetrieveKeepsTheFields() {
        auto fixture = DialogFixture::live();
        fixture.board().setTimeOfYear(45, 13, 7, 5'250'000);
        const auto dialog = fixture.open<CVelkGetTime>();
        // Gives the board a new time before the failing read, so unchanged fields mean that the
        // failure left them alone and not that the board had nothing new.
        fixture.board().setTimeOfYear(200, 8, 30, 0);
        fixture.board().failNext(1, Fault::Busy, protocol::kTime);
        click(*dialog, kRetrieve);
        QCOMPARE(fixture.messages.texts(), QStringList{"Couldn't receive time from board!!"});
        QCOMPARE(clockTexts(*dialog), (QStringList{"45", "13", "7", "5.25"}));
        QVERIFY(isOpen(*dialog));
    }

    // After a failed opening read the empty fields do not read, so "Cancel"
    // (the accepting close) stays open; Esc and the close box still close.
    void failedOpeningLeavesEmptyFieldsThatCancelCannotRead() {
        auto fixture = DialogFixture::live();
        // Set before opening, as the dialog reads the time while it opens.
        fixture.board().failNext(1, Fault::Error, protocol::kTime);
        const auto dialog = fixture.open<CVelkGetTime>();
        QCOMPARE(fixture.messages.texts(), QStringList{"Couldn't receive time from board!!"});
        QCOMPARE(clockTexts(*dialog), (QStringList{"", "", "", ""}));
        QVERIFY(isOpen(*dialog));

        click(*dialog, kCancel);
        // The opening failure's message is still first in the list, so the newest one is compared.
        // It names no limits, because the empty days field fails as a number before any range
        // matters.
        QCOMPARE(fixture.messages.texts().last(), QStringLiteral("Please enter an integer."));
        QVERIFY(isOpen(*dialog));
        // The focus goes to the days field, the first one that could not be read.
        QCOMPARE(dialog->focusWidget(), dialog->control(kDaysField));
    }

    void escapeAndCloseBoxCloseAfterAFailedOpening_data() {
        QTest::addColumn<Way>("way");
        QTest::newRow("Esc") << Way::Escape;
        QTest::newRow("close box") << Way::CloseBox;
    }
    void escapeAndCloseBoxCloseAfterAFailedOpening() {
        QFETCH(Way, way);
        auto fixture = DialogFixture::live();
        fixture.board().failNext(1, Fault::Error, protocol::kTime);
        const auto dialog = fixture.open<CVelkGetTime>();
        leave(*dialog, way, kCancel);
        QVERIFY(!isOpen(*dialog));
        // Both ways out reject, and so they do not need readable fields, unlike the accepting
        // close.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(fixture.messages.shown().size(), 1);  // only the failed read's
    }

    // Return outside the buttons is the window system's OK: the accepting close.
    void cancelOrReturnInAFieldCloseWithOkOnceTheFieldsRead_data() {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("id");
        QTest::newRow("Cancel") << Way::Button << kCancel;
        QTest::newRow("Return in Days") << Way::ReturnIn << kDaysField;
        // Return in the last field closes like Return in the first; neither starts another
        // retrieval.
        QTest::newRow("Return in Seconds") << Way::ReturnIn << kSecondsField;
    }
    void cancelOrReturnInAFieldCloseWithOkOnceTheFieldsRead() {
        QFETCH(Way, way);
        QFETCH(int, id);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkGetTime>();
        leave(*dialog, way, id);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Still just the opening read: the accepting close reads the dialog's fields and not the
        // board.
        QCOMPARE(fixture.requestCount(protocol::kTime), std::size_t(1));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    // 1 January is day 1; every year divisible by 4 is a leap year, 2100 too.
    void demonstrationShowsTheHostsUtcTime_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("dayOfYear");
        // The expected day is the sum of the earlier months plus the date: 1 March is 31 + 29 + 1
        // = 61 in 2024 and 31 + 28 + 1 = 60 in 2023.
        QTest::newRow("1 January") << 2023 << 1 << 1 << "1";
        QTest::newRow("1 March, leap year") << 2024 << 3 << 1 << "61";
        QTest::newRow("1 March, common year") << 2023 << 3 << 1 << "60";
        QTest::newRow("31 December, leap year") << 2024 << 12 << 31 << "366";
        QTest::newRow("31 December, common year") << 2025 << 12 << 31 << "365";
        // By the Gregorian calendar 2100 is a common year and this would be day 60; the
        // divisible-by-4 rule makes it 61, and 31 December day 366.
        QTest::newRow("1 March 2100") << 2100 << 3 << 1 << "61";
        QTest::newRow("31 December 2100") << 2100 << 12 << 31 << "366";
        QTest::newRow("29 February") << 2028 << 2 << 29 << "60";
    }
    void demonstrationShowsTheHostsUtcTime() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, dayOfYear);
        auto fixture = DialogFixture::demo();
        // The last argument is milliseconds: 5 seconds and 250 ms must show as 5.25, the form used
        // for a board time.
        fixture.clock.setUtc(uint16_t(year), uint16_t(month), uint16_t(day), 13, 7, 5, 250);
        const auto dialog = fixture.open<CVelkGetTime>();
        QCOMPARE(clockTexts(*dialog), (QStringList{dayOfYear, "13", "7", "5.25"}));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void demonstrationRetrieveTakesTheHostClockAgain() {
        auto fixture = DialogFixture::demo();
        fixture.clock.setUtc(2024, 3, 1, 23, 59, 59, 999);
        const auto dialog = fixture.open<CVelkGetTime>();
        // Six milliseconds later the day has changed. 2 March 2024 is day 31 + 29 + 2 = 62, and 5
        // ms show as 0.005, so every field has to be replaced together.
        fixture.clock.setUtc(2024, 3, 2, 0, 0, 0, 5);
        click(*dialog, kRetrieve);
        QCOMPARE(clockTexts(*dialog), (QStringList{"62", "0", "0", "0.005"}));
    }

    void fieldsAreReadOnlyAndNamedByTheirLabels_data() { clockFieldLabelTable(); }
    void fieldsAreReadOnlyAndNamedByTheirLabels() {
        // The window title is expected as one word, exactly as written here.
        verifyFieldLabelRow<CVelkGetTime>(QStringLiteral("RetrieveTime"), true);
    }
};

QTEST_MAIN(GetTimeTest)
#include "get_time_test.moc"
