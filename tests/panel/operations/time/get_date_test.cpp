// Retrieve Gregorian Date (dialog 136): the board's calendar date when it
// opens and on "Retrieve", the host's UTC date in demonstration mode, and
// the ways out.
#include <QtTest>

#include "get_date_dialog.h"
#include "time_test_support.h"
#include "velk_protocol.h"

using namespace velkpanel;
using namespace velkpanel::testing;
using velk::emu::Fault;
namespace protocol = velk::protocol;

namespace {

// The order follows the dialog from left to right, not the numeric order of the ids; the year has
// the lowest one.
constexpr int kMonth = 1015, kDay = 1016, kYear = 1012;
constexpr int kRetrieve = 1013, kCancel = 1014;

// Month, day, year: left to right as the dialog shows them.
QStringList shownDate(const CVelkGetDate &dialog) { return fieldTexts(dialog, {kMonth, kDay, kYear}); }

}  // namespace

// Each test has its own board or host clock through its fixture. Board state, clock and armed
// failures must be set before the step that reads them, because the dialog takes the date once on
// opening and again on each Retrieve.
class GetDateTest : public QObject {
    Q_OBJECT

private slots:
    // The board is set by year and day of year, while the dialog shows month and day. In 2031 the
    // months to June take 181 days, so day 185 is 4 July; in leap year 2024 day 60 is 31 + 29, the
    // last of February.
    void opensShowingTheBoardsDate_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("dayOfYear");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("4 July 2031") << 2031 << 185 << QStringList{"7", "4", "2031"};
        QTest::newRow("29 February 2024") << 2024 << 60 << QStringList{"2", "29", "2024"};
        QTest::newRow("31 December 1999") << 1999 << 365 << QStringList{"12", "31", "1999"};
    }
    void opensShowingTheBoardsDate() {
        QFETCH(int, year);
        QFETCH(int, dayOfYear);
        QFETCH(QStringList, shown);
        auto fixture = DialogFixture::live();
        fixture.board().setYear(year);
        fixture.board().setTimeOfYear(dayOfYear, 12, 0, 0);
        const auto dialog = fixture.open<CVelkGetDate>();
        QCOMPARE(shownDate(*dialog), shown);
        // One read on opening, neither skipped nor repeated.
        QCOMPARE(fixture.requestCount(protocol::kDate), std::size_t(1));
        QVERIFY(fixture.messages.shown().isEmpty());
        // With the focus on Retrieve, pressing Return straight after opening reads the date again.
        QCOMPARE(dialog->focusWidget(), dialog->control(kRetrieve));
    }

    void retrieveReadsAgainAndAFailureKeepsTheFields() {
        auto fixture = DialogFixture::live();
        fixture.board().setYear(2030);
        fixture.board().setTimeOfYear(1, 0, 0, 0);
        const auto dialog = fixture.open<CVelkGetDate>();
        // Day 32 is 1 February. The board changes while the dialog is open, so the new date can
        // appear only through another read.
        fixture.board().setTimeOfYear(32, 0, 0, 0);
        click(*dialog, kRetrieve);
        QCOMPARE(shownDate(*dialog), (QStringList{"2", "1", "2030"}));

        // The board moves on to 31 December before the failing read. Had the failure changed the
        // fields, they would no longer show 1 February.
        fixture.board().setTimeOfYear(365, 0, 0, 0);
        fixture.board().failNext(1, Fault::NotReady, protocol::kDate);
        pressReturn(*dialog, kRetrieve);
        QCOMPARE(fixture.messages.texts(), QStringList{"Could not retrieve date!!"});
        QCOMPARE(shownDate(*dialog), (QStringList{"2", "1", "2030"}));
        // Opening, the successful click and the failed Return make three; a failed read still
        // counts as a request.
        QCOMPARE(fixture.requestCount(protocol::kDate), std::size_t(3));
        QVERIFY(isOpen(*dialog));
    }

    // After a failed opening read the empty fields do not read (the day is
    // read first), so "CANCEL" (the accepting close) stays open; Esc closes.
    void failedOpeningLeavesEmptyFieldsThatCancelCannotRead() {
        auto fixture = DialogFixture::live();
        // Must be armed before the dialog opens, since the read that has to fail is the one made
        // while opening.
        fixture.board().failNext(1, Fault::Error, protocol::kDate);
        const auto dialog = fixture.open<CVelkGetDate>();
        QCOMPARE(fixture.messages.texts(), QStringList{"Could not retrieve date!!"});
        QCOMPARE(shownDate(*dialog), (QStringList{"", "", ""}));

        click(*dialog, kCancel);
        // The last message is taken because the one from the failed opening is still first in the
        // list. The limits 0 and 255 belong to the day field.
        QCOMPARE(fixture.messages.texts().last(), QStringLiteral("Please enter an integer between 0 and 255."));
        QVERIFY(isOpen(*dialog));
        QCOMPARE(dialog->focusWidget(), dialog->control(kDay));

        pressEscape(*dialog);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    // Return outside the buttons is the window system's OK: the accepting close.
    void cancelOrReturnInAFieldCloseWithOk_data() {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("id");
        QTest::newRow("CANCEL") << Way::Button << kCancel;
        QTest::newRow("Return in Year") << Way::ReturnIn << kYear;
    }
    void cancelOrReturnInAFieldCloseWithOk() {
        QFETCH(Way, way);
        QFETCH(int, id);
        auto fixture = DialogFixture::live();
        // The successful opening read fills the three fields, and that is what lets the accepting
        // close read them and go through.
        const auto dialog = fixture.open<CVelkGetDate>();
        leave(*dialog, way, id);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void demonstrationShowsTheHostsUtcDate() {
        auto fixture = DialogFixture::demo();
        // The last second of a leap year, followed below by the first day of the next, so month,
        // day and year must all change on Retrieve.
        fixture.clock.setUtc(2024, 12, 31, 23, 59, 59);
        const auto dialog = fixture.open<CVelkGetDate>();
        QCOMPARE(shownDate(*dialog), (QStringList{"12", "31", "2024"}));
        fixture.clock.setUtc(2025, 1, 1);
        // Shows that the host clock is asked again and that the date found on opening is not
        // reused.
        click(*dialog, kRetrieve);
        QCOMPARE(shownDate(*dialog), (QStringList{"1", "1", "2025"}));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void fieldsAreReadOnlyAndNamedByTheirLabels_data() {
        // One row per field, pairing its id with the label that should name it; the test below
        // checks one row at a time.
        fieldLabelTable({{kMonth, "Month"}, {kDay, "Day"}, {kYear, "Year"}});
    }
    void fieldsAreReadOnlyAndNamedByTheirLabels() {
        verifyFieldLabelRow<CVelkGetDate>(QStringLiteral("Retrieve Gregorian Date"), true);
    }
};

QTEST_MAIN(GetDateTest)
#include "get_date_test.moc"
