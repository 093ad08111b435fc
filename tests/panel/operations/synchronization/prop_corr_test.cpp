// Set Propagation Delay Correction: the typed correction sent as it reads,
// the board model's range kept by the library, a refusal resetting the field
// to 0, and Return running "Set" wherever the focus is.
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <vector>

#include "dialog_fixture.h"
#include "prop_corr_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velkpanel::testing::DialogFixture;
namespace protocol = velk::protocol;

namespace {

// Types corrections into CVelkPropCorr, leaves it by button or key, and checks what reached the
// board, what message appeared and whether the dialog closed. Three outcomes are kept apart: a
// number that is accepted is sent and closes the dialog; a number refused by the range or by the
// board shows kRefused and resets the field to 0; text without a number asks for an integer and
// stays as typed. Opening sends nothing, so the log holds only what a test's own actions caused.
constexpr int kCorrectionField = 1019;
constexpr int kSetButton = 1013;
constexpr int kCancelButton = 1014;
// The same text serves both refusals, by range and by the board; only the request log tells them
// apart.
constexpr const char *kRefused = "Could not set Propagation Delay Correction!!";

// The corrections the board received, in order.
std::vector<int32_t> sentCorrections(DialogFixture &fixture) {
    std::vector<int32_t> sent;
    for (const auto &request : fixture.requests()) {
        if (request.code != protocol::kPropDelay) continue;
        uint32_t value = 0;
        // Puts the value together from its low byte up: 18 FC FF FF becomes 0xFFFFFC18, which the
        // cast below turns into -1000. Each byte is widened to uint32_t first, since shifting a
        // promoted int by 24 could run into its sign bit. at() throws if a block is shorter than
        // four bytes.
        for (std::size_t i = 0; i < 4; ++i) value |= uint32_t(request.input.at(i)) << (8 * i);
        sent.push_back(static_cast<int32_t>(value));
    }
    return sent;
}

}  // namespace

class PropCorrTest : public QObject {
    Q_OBJECT

private slots:
    void opensShowingZeroWithTheFocusOnTheField() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkPropCorr>();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Set Propagation Delay Correction"));
        auto *field = dialog->controlAs<QLineEdit>(kCorrectionField);
        QCOMPARE(field->text(), QStringLiteral("0"));
        QCOMPARE(dialog->focusWidget(), field);
        // The 0 is selected as well as focused, so the first key typed replaces it.
        QCOMPARE(field->selectedText(), QStringLiteral("0"));
        QCOMPARE(dialog->buddyLabel(kCorrectionField)->text(), QStringLiteral("Correction"));
        QVERIFY(fixture.requests().empty());
    }

    // The rows stand on both sides of each limit: 0x9070 takes -1000 to 8999, while 0x7000 takes
    // -999 to 999. -1000 is thus sent on the one model and refused on 0x7100. In refused rows the
    // value column is a filler that is not compared.
    void setOnTheBoard_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("value");  // sent, when sent
        QTest::newRow("0x9070, 8999") << 0x9070 << "8999" << true << 8999;
        QTest::newRow("0x9070, -1000") << 0x9070 << "-1000" << true << -1000;
        QTest::newRow("0x9070, 9000 refused") << 0x9070 << "9000" << false << 0;
        QTest::newRow("0x9070, -1001 refused") << 0x9070 << "-1001" << false << 0;
        QTest::newRow("0x7000, 999") << 0x7000 << "999" << true << 999;
        QTest::newRow("0x7000, -999") << 0x7000 << "-999" << true << -999;
        QTest::newRow("0x7000, 1000 refused") << 0x7000 << "1000" << false << 0;
        QTest::newRow("0x7100, -1000 refused") << 0x7100 << "-1000" << false << 0;
        // Reading skips the leading blanks and stops at the first character that is not part of
        // the number, so "  42us" is sent as 42.
        QTest::newRow("leading blanks, trailing text") << 0x9070 << "  42us" << true << 42;
    }
    void setOnTheBoard() {
        QFETCH(int, model);
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        QFETCH(int, value);
        auto fixture = DialogFixture::live(static_cast<uint16_t>(model));
        const auto dialog = fixture.open<CVelkPropCorr>();
        velkpanel::testing::type(*dialog, kCorrectionField, typed);
        velkpanel::testing::click(*dialog, kSetButton);

        if (sent) {
            // Comparing the whole vector also proves that the correction was sent once only.
            QCOMPARE(sentCorrections(fixture), std::vector<int32_t>{value});
            QVERIFY(!dialog->isVisible());
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QVERIFY(fixture.messages.shown().isEmpty());
        } else {
            // An out-of-range value stops before the board: 9000 on 0x9070 leaves no kPropDelay
            // request, unlike a fault of the board, whose request is logged.
            QVERIFY(sentCorrections(fixture).empty());
            QCOMPARE(fixture.messages.texts(), QStringList{kRefused});
            QCOMPARE(fixture.messages.shown().front().kind, dialogkit::MessageKind::Plain);
            QVERIFY(dialog->isVisible());
            // The text shown and the dialog's own correction member must both return to 0;
            // checking one would not show that the other followed.
            QCOMPARE(dialog->controlText(kCorrectionField), QStringLiteral("0"));
            QCOMPARE(dialog->correction, 0);
        }
    }

    void boardFailureResetsTheFieldToo() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkPropCorr>();
        velkpanel::testing::type(*dialog, kCorrectionField, "250");
        // One fault only, and only for kPropDelay, so the second "Set" below gets through.
        fixture.board().failNext(1, velk::emu::Fault::Busy, protocol::kPropDelay);
        velkpanel::testing::click(*dialog, kSetButton);
        QCOMPARE(fixture.messages.texts(), QStringList{kRefused});
        QCOMPARE(dialog->controlText(kCorrectionField), QStringLiteral("0"));
        QVERIFY(dialog->isVisible());

        // The reset 0 is what a second Set sends.
        velkpanel::testing::click(*dialog, kSetButton);
        // The failed request is in the log too, hence 250 before 0.
        QCOMPARE(sentCorrections(fixture), (std::vector<int32_t>{250, 0}));
        QVERIFY(!dialog->isVisible());
    }

    // Return is taken before any control, "Cancel" included.
    void returnAnywhereSets_data() {
        QTest::addColumn<int>("focusId");
        QTest::newRow("on the field") << kCorrectionField;
        QTest::newRow("on Set") << kSetButton;
        QTest::newRow("on Cancel") << kCancelButton;
    }
    void returnAnywhereSets() {
        QFETCH(int, focusId);
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkPropCorr>();
        velkpanel::testing::type(*dialog, kCorrectionField, "8999");
        // The highest value 0x9070 accepts is sent even with the focus on "Cancel". A click on
        // "Cancel", tested in closing(), sends nothing, so key and mouse differ on that button.
        velkpanel::testing::pressReturn(*dialog, focusId);
        QCOMPARE(sentCorrections(fixture), std::vector<int32_t>{8999});
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    void textWithoutANumberIsNeverSent_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("a sign alone") << "-";
    }
    // Differs from a refused number in three ways: the message is an Exclamation, not Plain; the
    // typed text is kept, not reset to 0; and the focus is on the field, ready for a correction.
    void textWithoutANumberIsNeverSent() {
        QFETCH(QString, typed);
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkPropCorr>();
        velkpanel::testing::type(*dialog, kCorrectionField, typed);
        velkpanel::testing::pressReturn(*dialog, kCorrectionField);
        QCOMPARE(fixture.messages.texts(), QStringList{"Please enter an integer."});
        QCOMPARE(fixture.messages.shown().front().kind, dialogkit::MessageKind::Exclamation);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->focusWidget(), dialog->control(kCorrectionField));
        QCOMPARE(dialog->controlText(kCorrectionField), typed);
        QVERIFY(fixture.requests().empty());
    }

    // "Cancel" reads the field as OK does; Escape and the close box do not.
    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("result");
        QTest::newRow("Cancel, a number") << "cancel"
                                          << "12" << true << int(QDialog::Accepted);
        // The field is read before "Cancel" may close, so letters keep the dialog open. The 0 is a
        // filler: closing() compares the result only for rows that close.
        QTest::newRow("Cancel, letters") << "cancel"
                                         << "abc" << false << 0;
        QTest::newRow("Escape, letters") << "escape"
                                         << "abc" << true << int(QDialog::Rejected);
        QTest::newRow("close box, letters") << "close box"
                                            << "abc" << true << int(QDialog::Rejected);
    }
    void closing() {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(bool, closed);
        QFETCH(int, result);
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<CVelkPropCorr>();
        velkpanel::testing::type(*dialog, kCorrectionField, typed);
        if (how == "cancel") velkpanel::testing::click(*dialog, kCancelButton);
        if (how == "escape") velkpanel::testing::pressEscape(*dialog);
        if (how == "close box") velkpanel::testing::closeBox(*dialog);
        QCOMPARE(!dialog->isVisible(), closed);
        if (closed)
            QCOMPARE(dialog->result(), result);
        else
            QCOMPARE(fixture.messages.texts(), QStringList{"Please enter an integer."});
        // Holds for the row with a valid 12 as well: "Cancel" reads the number but does not send
        // it.
        QVERIFY(fixture.requests().empty());
    }

    // A call on the demonstration handle would fail and show its message.
    void demonstrationClosesWithoutACall() {
        auto fixture = DialogFixture::demo();
        const auto dialog = fixture.open<CVelkPropCorr>();
        // 9000 is beyond the range of 0x9070 and would be refused on that live board. Here Return
        // on "Cancel" still runs "Set", and the dialog closes as accepted with no message.
        velkpanel::testing::type(*dialog, kCorrectionField, "9000");
        velkpanel::testing::pressReturn(*dialog, kCancelButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(fixture.messages.shown().isEmpty());
    }
};

// Provides main() with a QApplication, which the widgets need; the moc include must stay after the
// class it serves.
QTEST_MAIN(PropCorrTest)
#include "prop_corr_test.moc"
