// Set Year (dialog 137): the typed year goes to the board when the library
// takes it; Return runs "Set" wherever the focus is; "Cancel" is the
// accepting close.
#include <QtTest>

#include "set_year_dialog.h"
#include "time_test_support.h"
#include "velk_protocol.h"

using namespace velkpanel;
using namespace velkpanel::testing;
using velk::emu::Fault;
namespace protocol = velk::protocol;

namespace {

// Checks which typed years reach an emulated board and which keep the dialog open. A test opens
// the dialog on a new fixture, types into its one field and leaves by button or key, then looks at
// the messages and the logged requests. A text passes two stages: it must read as a number, and
// the library must accept the year. The first stage also runs for Cancel and in demonstration
// mode, where nothing is sent. Opening sends nothing either, so no failure needs arming before it.
constexpr int kYear = 1012, kSet = 1020, kCancel = 1014;

std::vector<velk::emu::LoggedRequest> setYearRequests(DialogFixture &fixture) {
    return requestsOf(fixture, protocol::kSetYear);
}

}  // namespace

class SetYearTest : public QObject {
    Q_OBJECT

private slots:
    void opensShowingZeroWithTheFocusOnTheYear() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetYear>();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Set Year"));
        QCOMPARE(dialog->controlText(kYear), QStringLiteral("0"));
        QCOMPARE(dialog->focusWidget(), dialog->control(kYear));
        // The 0 in the field is not the board's year: opening the dialog asks the board for
        // nothing.
        QVERIFY(fixture.requests().empty());
        verifyFieldLabel(*dialog, kYear, QStringLiteral("Year"), false);
    }

    void setSendsTheYearTheLibraryTakes_data() {
        // Sent is the year expected on the board, which may differ from the typed text. The rows
        // 1989, 1990, 2999 and 3000 stand on both sides of the library's limits, 1990 to 2999.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sent");  // 0: nothing sent, the dialog stays open
        QTest::addColumn<QString>("message");
        QTest::newRow("1990") << "1990" << 1990 << "";
        QTest::newRow("2999") << "2999" << 2999 << "";
        // Leading blanks are skipped and reading ends at the first character that is not a digit,
        // so "  2025 AD" gives 2025.
        QTest::newRow("blanks and trailing text") << "  2025 AD" << 2025 << "";
        QTest::newRow("1989") << "1989" << 0 << "Unable to set year!!";
        QTest::newRow("3000") << "3000" << 0 << "Unable to set year!!";
        // A minus sign is readable, so this row gets the library's refusal and not the message for
        // an unreadable field.
        QTest::newRow("-1") << "-1" << 0 << "Unable to set year!!";
        // 67526 - 65536 = 1990. The library sees the wrapped value and accepts it, so the dialog
        // closes without a message.
        QTest::newRow("67526 reads as 1990, modulo 65536") << "67526" << 1990 << "";
        QTest::newRow("ab") << "ab" << 0 << "Please enter an integer.";
        QTest::newRow("empty") << "" << 0 << "Please enter an integer.";
    }
    void setSendsTheYearTheLibraryTakes() {
        QFETCH(QString, text);
        QFETCH(int, sent);
        QFETCH(QString, message);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetYear>();
        type(*dialog, kYear, text);
        click(*dialog, kSet);
        const auto sets = setYearRequests(fixture);
        if (sent == 0) {
            QCOMPARE(fixture.messages.texts(), QStringList{message});
            QVERIFY(isOpen(*dialog));
            QVERIFY(sets.empty());
            return;
        }
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(sets.size(), std::size_t(1));
        // The year goes as two bytes, low one first, followed by two zero bytes: 2025 is 0x07E9
        // and is sent as E9 07 00 00.
        QCOMPARE(sets[0].input, (std::vector<uint8_t>{uint8_t(sent & 0xFF), uint8_t(sent >> 8), 0, 0}));
        VelkDate date{};
        // Reads the year back through the library, which shows that the board took the request and
        // did not just log it.
        QCOMPARE(VELK_getDate(fixture.session().board().get(), &date), VelkStatus(VELK_SUCCESS));
        QCOMPARE(int(date.year), sent);
    }

    void failedRequestKeepsTheDialogOpen() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetYear>();
        fixture.board().failNext(1, Fault::Busy, protocol::kSetYear);
        // A year within the limits, so the message comes from the failed request and not from a
        // refusal by the library.
        type(*dialog, kYear, "2020");
        click(*dialog, kSet);
        QCOMPARE(fixture.messages.texts(), QStringList{"Unable to set year!!"});
        QVERIFY(isOpen(*dialog));
    }

    void returnRunsSetWhereverTheFocusIs_data() {
        QTest::addColumn<int>("focus");
        QTest::newRow("Cancel") << kCancel;
        QTest::newRow("Set") << kSet;
        QTest::newRow("Year") << kYear;
    }
    void returnRunsSetWhereverTheFocusIs() {
        QFETCH(int, focus);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetYear>();
        // A valid year is needed in each row, since Set keeps the dialog open for others.
        type(*dialog, kYear, "2024");
        pressReturn(*dialog, focus);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Cancel also closes with Accepted, so this count is what shows that Return ran Set when
        // Cancel had the focus.
        QCOMPARE(setYearRequests(fixture).size(), std::size_t(1));
    }

    // "Cancel" reads the field (and sets nothing); Esc and the close box read nothing.
    void waysOut_data() {
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("result");
        // 1000 is a number but below the library's lower limit. Cancel still closes, because it
        // wants a readable field and never asks the library.
        QTest::newRow("Cancel, field reads") << Way::Button << "1000" << true << int(QDialog::Accepted);
        // The dialog stays open here, so the result of 0 is a filler that the test does not
        // compare.
        QTest::newRow("Cancel, field does not read") << Way::Button << "ab" << false << 0;
        QTest::newRow("Esc") << Way::Escape << "ab" << true << int(QDialog::Rejected);
        QTest::newRow("close box") << Way::CloseBox << "ab" << true << int(QDialog::Rejected);
    }
    void waysOut() {
        QFETCH(Way, way);
        QFETCH(QString, text);
        QFETCH(bool, closes);
        QFETCH(int, result);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetYear>();
        type(*dialog, kYear, text);
        leave(*dialog, way, kCancel);
        QCOMPARE(!isOpen(*dialog), closes);
        if (closes) {
            QCOMPARE(dialog->result(), result);
            QVERIFY(fixture.messages.shown().isEmpty());
        } else {
            QCOMPARE(fixture.messages.texts(), QStringList{"Please enter an integer."});
        }
        // No request of any code is allowed, which is stricter than checking for set-year
        // requests.
        QVERIFY(fixture.requests().empty());
    }

    // Demonstration mode reads the field first: a year that reads closes the
    // dialog without setting it, one that does not keeps it open.
    void demonstrationReadsTheFieldThenCloses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closes");
        // 1234 lies below 1990 and would be refused on a live board. Here it closes the dialog, as
        // the library is not asked.
        QTest::newRow("any year") << "1234" << true;
        QTest::newRow("ab") << "ab" << false;
    }
    void demonstrationReadsTheFieldThenCloses() {
        QFETCH(QString, text);
        QFETCH(bool, closes);
        auto fixture = DialogFixture::demo();
        const auto dialog = fixture.open<CVelkSetYear>();
        type(*dialog, kYear, text);
        click(*dialog, kSet);
        QCOMPARE(!isOpen(*dialog), closes);
        // Comparing the full list covers both cases: no message when the dialog closes, exactly
        // one when it stays.
        QCOMPARE(fixture.messages.texts(), closes ? QStringList{} : QStringList{"Please enter an integer."});
    }
};

QTEST_MAIN(SetYearTest)
#include "set_year_test.moc"
