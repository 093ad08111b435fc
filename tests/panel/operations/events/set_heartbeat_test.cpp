// Set Heartbeat: what it sends the board for each model and choice, the
// frequencies the library refuses, Return running Set wherever the focus
// is, and demonstration mode closing without a call.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include "dialog_fixture.h"
#include "event_dialog_testing.h"
#include "set_heartbeat_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using namespace velkpanel::testing;
namespace protocol = velk::protocol;
using velk::emu::Fault;

namespace {

// Drives the Set Heartbeat dialog through its controls and checks the request bytes that reach the
// emulated board, the messages shown and whether the dialog closed. Each test opens the dialog on
// a fixture of its own, fills the lists and the frequency, then runs Set or one of the ways to
// close. A test with a _data partner runs once per row of it. The ids here have to match the
// controls of the dialog's template, because the tests find controls by id alone.
constexpr int kTypeList = 1006;
constexpr int kStartList = 1007;
constexpr int kFrequency = 1005;
constexpr int kSet = 1004;
constexpr int kCancel = 1009;

// Keeps the order of the list, so a comparison covers the order of the entries as well as their
// wording. The id has to be that of a combo box.
QStringList itemsOf(const dialogkit::Dialog &dialog, int id) {
    const auto *list = dialog.controlAs<QComboBox>(id);
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items.append(list->itemText(i));
    return items;
}

}  // namespace

class SetHeartbeatTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnPulseAndImmediately() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetHeartbeat>();
        QCOMPARE(dialog->templateId(), 132);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Set Heartbeat"));
        QCOMPARE(itemsOf(*dialog, kTypeList), (QStringList{"Pulse", "Square"}));
        QCOMPARE(itemsOf(*dialog, kStartList), (QStringList{"Immediately", "Next Cycle"}));
        QCOMPARE(dialog->controlText(kTypeList), QStringLiteral("Pulse"));
        QCOMPARE(dialog->controlText(kStartList), QStringLiteral("Immediately"));
        QCOMPARE(dialog->controlText(kFrequency), QStringLiteral("0"));
        QCOMPARE(dialog->focusWidget(), dialog->control(kTypeList));
        // Opening sends nothing, so the values checked above are the dialog's own defaults and not
        // something read from the board.
        QVERIFY(fixture.requests().empty());
    }

    void fieldsAreNamedByTheirLabels_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("label");
        QTest::newRow("type") << kTypeList << "Heartbeat Type";
        QTest::newRow("start") << kStartList << "Start Option";
        QTest::newRow("frequency") << kFrequency << "Frequency";
    }
    void fieldsAreNamedByTheirLabels() { verifyNamedByRow<CVelkSetHeartbeat>(); }

    // Bytes: start option, type, divider (little-endian), clock selection, 0.
    void setSendsTheChoicesAndCloses_data() {
        // The sent column holds the complete input of the one heartbeat request expected for the
        // row.
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<Bytes>("sent");
        // 3 MHz counter: 3,000,000 / 50 = 60000 (0xEA60).
        QTest::newRow("3 MHz, pulse, immediately") << 0x9070 << "Pulse"
                                                   << "Immediately"
                                                   << "50" << Bytes{1, 0xE5, 0x60, 0xEA, 0, 0};
        // Only the first two bytes differ from the row above: 0 instead of 1 for Next Cycle, and
        // 0xE7 instead of 0xE5 for Square. The divider stays 60000, sent as 0x60, 0xEA.
        QTest::newRow("3 MHz, square, next cycle") << 0x9070 << "Square"
                                                   << "Next Cycle"
                                                   << "50" << Bytes{0, 0xE7, 0x60, 0xEA, 0, 0};
        // 1,000 / 10 = 100, which fits in the low byte of the divider and leaves the high byte 0.
        QTest::newRow("1 kHz counter, square, immediately") << 0x9052 << "Square"
                                                            << "Immediately"
                                                            << "10" << Bytes{1, 0xE7, 100, 0, 0, 0};
        // Fixed models: start 0, type 4, the 10 MHz clock whatever the lists
        // show; divider 65536 - 10,000,000 / 1000 = 55536 (0xD8F0).
        QTest::newRow("0x7000 ignores square and next cycle") << 0x7000 << "Square"
                                                              << "Next Cycle"
                                                              << "1000" << Bytes{0, 4, 0xF0, 0xD8, 0, 0};
        // The opposite choice in both lists gives the same bytes as the row above, which shows
        // that neither list reaches the request on this model.
        QTest::newRow("0x7000 ignores pulse and immediately") << 0x7000 << "Pulse"
                                                              << "Immediately"
                                                              << "1000" << Bytes{0, 4, 0xF0, 0xD8, 0, 0};
        QTest::newRow("0x7100 likewise") << 0x7100 << "Square"
                                         << "Immediately"
                                         << "1000" << Bytes{0, 4, 0xF0, 0xD8, 0, 0};
    }
    void setSendsTheChoicesAndCloses() {
        QFETCH(int, model);
        QFETCH(QString, type);
        QFETCH(QString, start);
        QFETCH(QString, frequency);
        QFETCH(Bytes, sent);
        auto fixture = DialogFixture::live(static_cast<uint16_t>(model));
        const auto dialog = fixture.open<CVelkSetHeartbeat>();
        choose(*dialog, kTypeList, type);
        choose(*dialog, kStartList, start);
        // The name is qualified because the local QString type, fetched above, hides the helper
        // function of the same name.
        velkpanel::testing::type(*dialog, kFrequency, frequency);
        click(*dialog, kSet);
        // Comparing the whole list also checks the count: one click on Set gives exactly one
        // heartbeat request.
        QCOMPARE(inputsSent(fixture, protocol::kHeartbeat), std::vector<Bytes>{sent});
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // Whatever the library's status, the dialog has one message for it, and
    // stays open with the user's entries.
    void refusedFrequencyKeepsTheDialogOpen_data() {
        // The requests column tells where the refusal happens: 0 means the frequency was turned
        // down before anything was sent, 1 that the request reached the board and failed there.
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("requests");
        QTest::newRow("0 Hz on a 3 MHz board") << 0x9070 << "0" << false << 0;
        QTest::newRow("above 1 MHz on a 3 MHz board") << 0x9070 << "2000000" << false << 0;
        // 10,000,000 / 20,000,000 is 0.5, less than one count of the divider.
        QTest::newRow("20 MHz on 0x7000's 10 MHz clock") << 0x7000 << "20000000" << false << 0;
        // 50 Hz is a frequency the board accepts in the sending test, so the fault alone causes
        // this refusal.
        QTest::newRow("busy driver") << 0x9070 << "50" << true << 1;
    }
    void refusedFrequencyKeepsTheDialogOpen() {
        QFETCH(int, model);
        QFETCH(QString, frequency);
        QFETCH(bool, busy);
        QFETCH(int, requests);
        auto fixture = DialogFixture::live(static_cast<uint16_t>(model));
        const auto dialog = fixture.open<CVelkSetHeartbeat>();
        // Square is not the choice the dialog opens with, so the check at the end would notice a
        // dialog that reset its list after the refusal.
        choose(*dialog, kTypeList, "Square");
        type(*dialog, kFrequency, frequency);
        // The fault has to be armed before the click, since Set sends its request then. It is
        // limited to one request of the heartbeat code.
        if (busy) fixture.board().failNext(1, Fault::Busy, protocol::kHeartbeat);
        click(*dialog, kSet);
        QCOMPARE(fixture.messages.texts(), QStringList{"Invalid Frequency value!!"});
        QCOMPARE(fixture.messages.shown().first().kind, dialogkit::MessageKind::Plain);
        QCOMPARE(fixture.messages.shown().first().caption, QStringLiteral("Velkpanel"));
        QCOMPARE(fixture.requestCount(protocol::kHeartbeat), std::size_t(requests));
        QVERIFY(isOpen(*dialog));
        QCOMPARE(dialog->controlText(kTypeList), QStringLiteral("Square"));
        QCOMPARE(dialog->controlText(kFrequency), frequency);
    }

    void frequencyThatDoesNotReadSendsNothing() {
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetHeartbeat>();
        type(*dialog, kFrequency, "fast");
        click(*dialog, kSet);
        QCOMPARE(fixture.messages.texts(), QStringList{"Please enter a number."});
        // The focus goes back to the field that could not be read, ready for the correction.
        QCOMPARE(dialog->focusWidget(), dialog->control(kFrequency));
        QVERIFY(fixture.requests().empty());
        QVERIFY(isOpen(*dialog));
    }

    // Return is Set's, whichever control has the focus, Cancel and an open
    // list included.
    void returnRunsSetWhereverTheFocusIs_data() {
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("listOpen");
        QTest::newRow("type list") << kTypeList << false;
        QTest::newRow("start list") << kStartList << false;
        QTest::newRow("frequency") << kFrequency << false;
        QTest::newRow("Set") << kSet << false;
        QTest::newRow("Cancel") << kCancel << false;
        // An open list takes Return for itself to pick an entry, so this row checks that the key
        // still gets through to Set.
        QTest::newRow("open type list") << kTypeList << true;
    }
    void returnRunsSetWhereverTheFocusIs() {
        QFETCH(int, focus);
        QFETCH(bool, listOpen);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetHeartbeat>();
        type(*dialog, kFrequency, "100");
        if (listOpen) {
            // The key goes to the popup's view, not to the combo box, because the view handles the
            // keys while the list is open. The type stays Pulse, so this row expects the same
            // bytes as the others.
            auto *list = dialog->controlAs<QComboBox>(focus);
            list->setFocus();
            list->showPopup();
            QTest::keyClick(list->view(), Qt::Key_Return);
        } else {
            pressReturn(*dialog, focus);
        }
        // 3,000,000 / 100 = 30000 (0x7530), pulse, immediately.
        const Bytes expected{1, 0xE5, 0x30, 0x75, 0, 0};
        // A single entry means that Set ran once, even where the control with the focus has its
        // own use for Return, such as Cancel or the open list.
        QCOMPARE(inputsSent(fixture, protocol::kHeartbeat), std::vector<Bytes>{expected});
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // Cancel reads the fields as Set does and ends with Accepted, so letters in the frequency keep
    // the dialog open. Escape and the close box skip the reading and end with Rejected. The result
    // 0 in the row that stays open is a filler, which the test does not compare.
    void cancelReadsTheFieldsEscapeAndCloseBoxDoNot_data() {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("result");
        QTest::newRow("Cancel with a number") << "50"
                                              << "cancel" << true << int(QDialog::Accepted);
        QTest::newRow("Cancel with letters") << "x"
                                             << "cancel" << false << 0;
        QTest::newRow("Escape with letters") << "x"
                                             << "escape" << true << int(QDialog::Rejected);
        QTest::newRow("close box with letters") << "x"
                                                << "close box" << true << int(QDialog::Rejected);
    }
    void cancelReadsTheFieldsEscapeAndCloseBoxDoNot() {
        QFETCH(QString, frequency);
        QFETCH(QString, how);
        QFETCH(bool, closes);
        QFETCH(int, result);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetHeartbeat>();
        type(*dialog, kFrequency, frequency);
        closeBy(*dialog, how, kCancel);
        QCOMPARE(!isOpen(*dialog), closes);
        if (closes) QCOMPARE(dialog->result(), result);
        // A dialog that closes does so without a message; one that stays open has shown the
        // reading error once.
        QCOMPARE(fixture.messages.texts(), closes ? QStringList() : QStringList{"Please enter a number."});
        // Cancel sends nothing even when it ends with Accepted, so callers cannot take that result
        // to mean that a heartbeat was set.
        QVERIFY(fixture.requests().empty());
    }

    // No board: Set is the accepting close. A call would fail on the
    // demonstration handle and say so.
    void demonstrationSetClosesWithoutACall() {
        auto fixture = DialogFixture::demo();
        const auto dialog = fixture.open<CVelkSetHeartbeat>();
        // Demonstration mode does not skip the reading of the fields: letters are refused here
        // just as with a board.
        type(*dialog, kFrequency, "abc");
        click(*dialog, kSet);
        QCOMPARE(fixture.messages.texts(), QStringList{"Please enter a number."});
        QVERIFY(isOpen(*dialog));
        // 0 Hz is refused with a board, but here it is enough that the text reads as a number,
        // because no call is made that could refuse it.
        type(*dialog, kFrequency, "0");
        // Return on Cancel runs Set in demonstration mode too.
        pressReturn(*dialog, kCancel);
        // The one message is still that of the first attempt; the second added none.
        QCOMPARE(fixture.messages.texts().size(), 1);
        QVERIFY(!isOpen(*dialog));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->frequency, 0.0);
    }

    // A list with nothing chosen is refused before anything is sent.
    void listWithoutAChoiceIsRefused_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("message");
        QTest::newRow("no type") << kTypeList << "Invalid Heartbeat Type!!";
        QTest::newRow("no start") << kStartList << "Invalid Start Type!!";
    }
    void listWithoutAChoiceIsRefused() {
        QFETCH(int, list);
        QFETCH(QString, message);
        auto fixture = DialogFixture::live();
        const auto dialog = fixture.open<CVelkSetHeartbeat>();
        // With a readable frequency and the other list on its opening choice, the cleared list is
        // the only thing left to refuse.
        type(*dialog, kFrequency, "50");
        // Index -1 is how a combo box represents having no current entry.
        dialog->controlAs<QComboBox>(list)->setCurrentIndex(-1);
        click(*dialog, kSet);
        QCOMPARE(fixture.messages.texts(), QStringList{message});
        QVERIFY(fixture.requests().empty());
        QVERIFY(isOpen(*dialog));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below it
// because a Q_OBJECT class defined in a .cpp file needs its generated code compiled after the
// class, in the same file.
QTEST_MAIN(SetHeartbeatTest)
#include "set_heartbeat_test.moc"
