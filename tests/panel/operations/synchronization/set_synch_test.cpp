// Synchronization Setup: the mode chosen in the sorted list is sent as byte 0
// of the block; Return runs "Set" wherever the focus is; demonstration mode
// closes without a call.
#include <QComboBox>
#include <QLabel>
#include <QtTest>
#include <vector>

#include "dialog_fixture.h"
#include "set_synch_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velkpanel::testing::DialogFixture;
namespace protocol = velk::protocol;

namespace {

// Chooses a mode in CVelkSetSynch, confirms or leaves the dialog, and compares the kSyncControl
// blocks in the board's log with the choice. Opening sends nothing, so a block in the log comes
// from "Set" or from Return. An accepted block closes the dialog, while a refused one or a missing
// selection shows a message and keeps it open. The result code does not tell setting from
// cancelling, since both give Accepted; only the log does.
constexpr int kModeList = 1024;
constexpr int kSetButton = 1025;
constexpr int kCancelButton = 1009;

// Returns the input blocks whole, oldest first, so that a test can compare the number of requests
// and all four bytes at once.
std::vector<std::vector<uint8_t>> controlBlocks(DialogFixture &fixture) {
    std::vector<std::vector<uint8_t>> blocks;
    for (const auto &request : fixture.requests())
        if (request.code == protocol::kSyncControl) blocks.push_back(request.input);
    return blocks;
}

}  // namespace

class SetSynchTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnFreewheelWithTheFocusOnTheList() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkSetSynch>();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Synchronization Setup"));
        auto *list = dialog->controlAs<QComboBox>(kModeList);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("Freewheel"));
        QCOMPARE(list->itemText(1), QStringLiteral("Synchronize"));
        // Freewheel comes first in the sorted list, so the list index happens to equal the mode
        // byte: 0 for Freewheel, 1 for Synchronize.
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(dialog->focusWidget(), list);
        QCOMPARE(dialog->buddyLabel(kModeList)->text(), QStringLiteral("Synchronization"));
        QCOMPARE(dialog->controlText(kSetButton), QStringLiteral("Set"));
        QCOMPARE(dialog->controlText(kCancelButton), QStringLiteral("Cancel"));
        QVERIFY(fixture.requests().empty());
    }

    // Return is taken before any control: on "Cancel" too, it sets.
    void setSendsTheChosenModeAndCloses_data() {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<int>("focusId");  // 0: click "Set"; otherwise Return there
        QTest::addColumn<int>("mode");
        QTest::newRow("untouched, Set clicked") << QStringList{} << 0 << 0;
        QTest::newRow("Synchronize, Set clicked") << QStringList{"Synchronize"} << 0 << 1;
        // Changing the choice sends nothing by itself: only the last one counts, and a single
        // block with mode 0 is expected.
        QTest::newRow("Synchronize then Freewheel") << QStringList{"Synchronize", "Freewheel"} << 0 << 0;
        QTest::newRow("untouched, Return on Cancel") << QStringList{} << kCancelButton << 0;
        QTest::newRow("Synchronize, Return on Cancel") << QStringList{"Synchronize"} << kCancelButton << 1;
        QTest::newRow("Synchronize, Return on the list") << QStringList{"Synchronize"} << kModeList << 1;
        QTest::newRow("Synchronize, Return on Set") << QStringList{"Synchronize"} << kSetButton << 1;
    }
    void setSendsTheChosenModeAndCloses() {
        QFETCH(QStringList, choices);
        QFETCH(int, focusId);
        QFETCH(int, mode);
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkSetSynch>();
        // With no choices the loop does nothing and the list stays on Freewheel, which is why the
        // untouched rows expect mode 0.
        for (const QString &choice : choices) velkpanel::testing::choose(*dialog, kModeList, choice);

        // 0 can stand for the click because none of the dialog's controls used here has that id.
        if (focusId == 0)
            velkpanel::testing::click(*dialog, kSetButton);
        else
            velkpanel::testing::pressReturn(*dialog, focusId);

        // One block exactly, with the mode in byte 0 and three zero bytes: Synchronize gives 1, 0,
        // 0, 0. A second sending or a stray byte would fail the comparison.
        QCOMPARE(controlBlocks(fixture), (std::vector<std::vector<uint8_t>>{{uint8_t(mode), 0, 0, 0}}));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void refusedSetStaysOpen() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkSetSynch>();
        velkpanel::testing::choose(*dialog, kModeList, "Synchronize");
        // The fault is spent on the first "Set", so the same choice goes through on the second
        // without being made again.
        fixture.board().failNext(1, velk::emu::Fault::Error, protocol::kSyncControl);
        velkpanel::testing::click(*dialog, kSetButton);
        QCOMPARE(fixture.messages.texts(), QStringList{"Could not set synch options!!"});
        QVERIFY(dialog->isVisible());
        // The choice survives a refusal, whereas the propagation delay dialog resets its field to
        // 0.
        QCOMPARE(dialog->controlText(kModeList), QStringLiteral("Synchronize"));

        velkpanel::testing::click(*dialog, kSetButton);
        QVERIFY(!dialog->isVisible());
        // The board logs the refused request as well as the accepted one.
        QCOMPARE(controlBlocks(fixture).size(), std::size_t(2));
    }

    void noSelectionIsRefusedWithoutACall() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkSetSynch>();
        // An index of -1 leaves the combo box with no current item, so there is no mode to send.
        // The dialog must notice this before the library call, as the empty log below confirms.
        dialog->setSelectedIndex(kModeList, -1);
        velkpanel::testing::click(*dialog, kSetButton);
        QCOMPARE(fixture.messages.texts(), QStringList{"Invalid Control!!"});
        QVERIFY(dialog->isVisible());
        QVERIFY(fixture.requests().empty());
    }

    // A call on the demonstration handle would fail and show its message.
    void demonstrationClosesWithoutACall_data() {
        QTest::addColumn<int>("focusId");
        QTest::newRow("Set clicked") << 0;
        QTest::newRow("Return on Cancel") << kCancelButton;
    }
    void demonstrationClosesWithoutACall() {
        QFETCH(int, focusId);
        auto fixture = DialogFixture::demo();
        const auto dialog = fixture.open<CVelkSetSynch>();
        // Picks the entry that is not the default, so the dialog closes without a call even when
        // the user has changed something.
        velkpanel::testing::choose(*dialog, kModeList, "Synchronize");
        if (focusId == 0)
            velkpanel::testing::click(*dialog, kSetButton);
        else
            velkpanel::testing::pressReturn(*dialog, focusId);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void closingSendsNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // Clicking "Cancel" gives Accepted like a successful "Set"; Escape and the close box give
        // Rejected.
        QTest::newRow("Cancel clicked") << "cancel" << int(QDialog::Accepted);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("close box") << "close box" << int(QDialog::Rejected);
    }
    void closingSendsNothing() {
        QFETCH(QString, how);
        QFETCH(int, result);
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkSetSynch>();
        // A mode other than the one shown at opening is chosen first, so that there is a change
        // which closing could wrongly send.
        velkpanel::testing::choose(*dialog, kModeList, "Synchronize");
        if (how == "cancel") velkpanel::testing::click(*dialog, kCancelButton);
        if (how == "escape") velkpanel::testing::pressEscape(*dialog);
        if (how == "close box") velkpanel::testing::closeBox(*dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), result);
        QVERIFY(fixture.requests().empty());
    }
};

// Qt Test runs the private slots in the order they are declared, pairing each _data slot with the
// test of the same name.
QTEST_MAIN(SetSynchTest)
#include "set_synch_test.moc"
