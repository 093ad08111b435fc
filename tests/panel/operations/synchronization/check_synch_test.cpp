// Synchronization Check: the board's synchronization status asked at opening
// and on "Check", its failures, and the demonstration's alternation that
// carries over from one opening to the next.
#include <QCheckBox>
#include <QtTest>
#include <vector>

#include "check_synch_dialog.h"
#include "dialog_fixture.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velkpanel::testing::DialogFixture;
namespace protocol = velk::protocol;

namespace {

// Drives CVelkCheckSynch by its control ids and compares the box, the messages and the board's
// request log with what is expected. Each test builds its own DialogFixture, live on an emulated
// board or in demonstration mode, then opens the dialog from it. Opening already asks for the
// status, so order matters: a mode, reference or fault set before open() shapes that first answer,
// one set after it shapes the next "Check". Request counts therefore start at one, not zero.
constexpr int kSynchronizedBox = 1017;
constexpr int kCheckButton = 1011;
constexpr int kCancelButton = 1014;

// Puts the board in synchronize (1) or freewheel (0) mode behind the
// dialog's back; the log is cleared so tests see only the dialog's requests.
void setBoardMode(DialogFixture &fixture, uint8_t mode) {
    // The mode is byte 0 of a four-byte block and the rest stays zero, the same layout the
    // Synchronization Setup tests expect from their dialog.
    const std::vector<uint8_t> block{mode, 0, 0, 0};
    fixture.board().handle(protocol::kSyncControl, block);
    fixture.board().clearLog();
}

}  // namespace

class CheckSynchTest : public QObject {
    Q_OBJECT

private slots:
    // The board's reply carries more than byte 0 (mode, reference); only
    // byte 0 says whether it is synchronized.
    void openingShowsTheBoardStatus_data() {
        // The column types must be the ones QFETCH names below, so the mode travels as int and is
        // narrowed to uint8_t only when it is handed to the board.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("reference");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("synchronize, reference present") << 1 << true << true;
        QTest::newRow("freewheel, reference present") << 0 << true << false;
        // The mode alone does not tick the box: here it is 1, as in the first row, but without a
        // reference the board does not count as synchronized.
        QTest::newRow("synchronize, reference lost") << 1 << false << false;
    }
    void openingShowsTheBoardStatus() {
        QFETCH(int, mode);
        QFETCH(bool, reference);
        QFETCH(bool, ticked);
        auto fixture = DialogFixture::live(0x9051);
        // Mode and reference are both set before open(), because the dialog asks for the status
        // while it opens and would otherwise show the board's earlier state.
        setBoardMode(fixture, static_cast<uint8_t>(mode));
        fixture.board().setReference(reference);

        const auto dialog = fixture.open<CVelkCheckSynch>();

        QCOMPARE(dialog->isChecked(kSynchronizedBox), ticked);
        const auto requests = fixture.requests();
        // Exactly one request, with four zero bytes as its input block. It holds only because
        // setBoardMode cleared its own kSyncControl request from the log.
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].code, uint32_t(protocol::kSyncStatus));
        QCOMPARE(requests[0].input, (std::vector<uint8_t>{0, 0, 0, 0}));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    // Changes the reference between requests so that each answer differs from the box's present
    // state: ticked, unticked, ticked. A "Check" that did not ask, or did not show the answer,
    // would fail one of the steps.
    void checkAsksAgain() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkCheckSynch>();
        // No setBoardMode here: the test relies on the fixture's board starting out synchronized
        // with its reference present.
        QVERIFY(dialog->isChecked(kSynchronizedBox));
        fixture.board().setReference(false);
        velkpanel::testing::click(*dialog, kCheckButton);
        QVERIFY(!dialog->isChecked(kSynchronizedBox));
        fixture.board().setReference(true);
        velkpanel::testing::pressReturn(*dialog, kCheckButton);
        QVERIFY(dialog->isChecked(kSynchronizedBox));
        // One request from opening, one from the click and one from Return on the button.
        QCOMPARE(fixture.requestCount(protocol::kSyncStatus), std::size_t(3));
        QVERIFY(dialog->isVisible());
    }

    void failedCheckLeavesTheBoxAsItWas() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkCheckSynch>();
        // With the reference gone, an answered request would untick the box. The tick that remains
        // below thus shows that a failed request leaves it alone, not that the status was
        // unchanged.
        fixture.board().setReference(false);
        // Set after open(), or the opening's own status request would use up the single fault.
        fixture.board().failNext(1, velk::emu::Fault::Error, protocol::kSyncStatus);
        velkpanel::testing::click(*dialog, kCheckButton);
        QCOMPARE(fixture.messages.texts(), QStringList{"Could not check Synch Status!!"});
        QVERIFY(dialog->isChecked(kSynchronizedBox));
        QVERIFY(dialog->isVisible());
    }

    // Unlike the position dialogs, a failed opening leaves the dialog open.
    void failedOpeningStaysOpenUnticked() {
        auto fixture = DialogFixture::live(0x9070);
        // Set before open() so that the fault meets the opening request. The same board ticks the
        // box in the other tests, so the empty box here comes from the failure.
        fixture.board().failNext(1, velk::emu::Fault::Busy, protocol::kSyncStatus);
        const auto dialog = fixture.open<CVelkCheckSynch>();
        QCOMPARE(fixture.messages.texts(), QStringList{"Could not check Synch Status!!"});
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isChecked(kSynchronizedBox));
    }

    // Four answers in a row give ticked, unticked, ticked, unticked: opening, "Check", second
    // opening, third opening. The first must tick, and no earlier slot of this class opens in
    // demonstration mode.
    void demonstrationAlternatesAcrossOpenings() {
        auto fixture = DialogFixture::demo();
        auto dialog = fixture.open<CVelkCheckSynch>();
        QVERIFY(dialog->isChecked(kSynchronizedBox));
        velkpanel::testing::click(*dialog, kCheckButton);
        QVERIFY(!dialog->isChecked(kSynchronizedBox));
        velkpanel::testing::click(*dialog, kCancelButton);
        QVERIFY(!dialog->isVisible());

        dialog = fixture.open<CVelkCheckSynch>();
        QVERIFY(dialog->isChecked(kSynchronizedBox));
        velkpanel::testing::pressEscape(*dialog);

        dialog = fixture.open<CVelkCheckSynch>();
        QVERIFY(!dialog->isChecked(kSynchronizedBox));
        QVERIFY(fixture.messages.shown().isEmpty());
        // The demonstration answers without a message and without a pause.
        QVERIFY(fixture.pauses().empty());
    }

    // The box flips as any check box does, and nothing else happens.
    void clickingTheBoxOnlyFlipsIt() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkCheckSynch>();
        velkpanel::testing::click(*dialog, kSynchronizedBox);
        QVERIFY(!dialog->isChecked(kSynchronizedBox));
        QVERIFY(dialog->isVisible());
        // Still only the opening's request: flipping the box neither asks the board nor sends it a
        // mode.
        QCOMPARE(fixture.requestCount(protocol::kSyncStatus), std::size_t(1));
    }

    void opensWithTheFocusOnTheBox() {
        auto fixture = DialogFixture::demo();
        const auto dialog = fixture.open<CVelkCheckSynch>();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Synchronization Check"));
        QCOMPARE(dialog->focusWidget(), dialog->control(kSynchronizedBox));
        QCOMPARE(dialog->controlAs<QCheckBox>(kSynchronizedBox)->text(), QStringLiteral("Synchronized"));
        QCOMPARE(dialog->controlText(kCheckButton), QStringLiteral("Check"));
        QCOMPARE(dialog->controlText(kCancelButton), QStringLiteral("Cancel"));
    }

    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Cancel") << "cancel" << int(QDialog::Accepted);
        // Return depends on the focus in this dialog: on the box it closes with Accepted, on
        // "Check" it asks again and stays open, as checkAsksAgain shows.
        QTest::newRow("Return on the box") << "return" << int(QDialog::Accepted);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("close box") << "close box" << int(QDialog::Rejected);
    }
    void closing() {
        QFETCH(QString, how);
        QFETCH(int, result);
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkCheckSynch>();
        if (how == "cancel") velkpanel::testing::click(*dialog, kCancelButton);
        if (how == "return") velkpanel::testing::pressReturn(*dialog, kSynchronizedBox);
        if (how == "escape") velkpanel::testing::pressEscape(*dialog);
        if (how == "close box") velkpanel::testing::closeBox(*dialog);
        // Also catches a misspelt row: a value of "how" that matches none of the branches leaves
        // the dialog open and fails here.
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), result);
        QCOMPARE(fixture.requestCount(protocol::kSyncStatus), std::size_t(1));
    }
};

// The moc file is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same translation unit.
QTEST_MAIN(CheckSynchTest)
#include "check_synch_test.moc"
