// The About box: the versions it reads from an emulated board, and its
// demonstration texts.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <array>

#include "about_dialog.h"
#include "dialogkit/recording_messages.h"
#include "emulator_fixture.h"
#include "panel_test_support.h"
#include "program_state.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velk::testing::EmulatorFixture;
using velkpanel::testing::countRequests;
namespace protocol = velk::protocol;

using FirmwareBytes = std::array<uint8_t, 4>;
// Lets QTest carry the four bytes in a data column and QFETCH take them out again. The alias is
// needed because the comma in std::array<uint8_t, 4> would split the macro's argument.
Q_DECLARE_METATYPE(FirmwareBytes)

namespace {

// Returns null when the open fails, which the tests check before using the handle. The log is
// cleared after opening, so later counts hold only what the dialog asked for.
VelkBoard* openBoard(EmulatorFixture& emulator) {
    VelkBoard* board = nullptr;
    if (VELK_open(&board, emulator.name().c_str()) != VELK_SUCCESS) return nullptr;
    emulator.board().clearLog();
    return board;
}

// Closes the board at the end of a test. It must be declared after the emulator: locals are
// destroyed in reverse order, and the close still needs the emulator to answer.
struct OpenBoard {
    explicit OpenBoard(EmulatorFixture& emulator) : board(openBoard(emulator)) {}
    ~OpenBoard() { VELK_close(board); }
    VelkBoard* board;
};

}  // namespace

class AboutTest : public QObject {
    Q_OBJECT

private slots:
    // The demonstration flag is shared by the whole process. It is reset before and after each
    // row, so a test that stops early at a failed check cannot leave it set for the next one.
    void init() { setDemonstration(false); }
    void cleanup() { setDemonstration(false); }

    // Read number i looks at byte i and the reading stops at the first zero, after four reads at
    // most. For 12 00 34 56 the first read finds 0x12 and the second finds 0, which makes 2 reads.
    // Each read brings all four bytes, so the field still shows 12-00-34-56; only a zero in the
    // first byte leaves it empty.
    void firmwareIsReadUntilByteIIsZero_data() {
        QTest::addColumn<FirmwareBytes>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reads");
        QTest::newRow("no zero byte") << FirmwareBytes{0x01, 0x02, 0x0A, 0xFF} << "01-02-0A-FF" << 4;
        QTest::newRow("first byte zero") << FirmwareBytes{0x00, 0x02, 0x03, 0x04} << "" << 1;
        QTest::newRow("second byte zero") << FirmwareBytes{0x12, 0x00, 0x34, 0x56} << "12-00-34-56" << 2;
        QTest::newRow("last byte zero") << FirmwareBytes{0xAB, 0xCD, 0xEF, 0x00} << "AB-CD-EF-00" << 4;
    }
    void firmwareIsReadUntilByteIIsZero() {
        QFETCH(FirmwareBytes, bytes);
        QFETCH(QString, text);
        QFETCH(int, reads);
        EmulatorFixture emulator(0x9170);
        emulator.board().setFirmware(bytes);
        OpenBoard open(emulator);
        QVERIFY(open.board != nullptr);

        CAboutDlg about;
        about.board = open.board;
        // The handle has to be set before this call, which is the one that asks the board.
        // Counting after show() also proves that showing the box adds no reads.
        about.readVersions();
        about.show();

        QCOMPARE(about.controlText(1016), text);
        QCOMPARE(countRequests(emulator.requests(), protocol::kFirmwareVersion), std::size_t(reads));
    }

    // The emulated board holds 3 and 12 even for the models without a number, so an empty field
    // and zero requests mean that the question was never sent. Two digits are a minimum, not a
    // limit: 123 and 7 give 123-07.
    void fpgaTextFollowsTheModel_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("requests");
        QTest::newRow("0x9070 has none") << 0x9070 << 3 << 12 << "" << 0;
        QTest::newRow("0x9051 has none") << 0x9051 << 3 << 12 << "" << 0;
        QTest::newRow("0x9170") << 0x9170 << 3 << 12 << "03-12" << 1;
        QTest::newRow("0x7000, three digits") << 0x7000 << 123 << 7 << "123-07" << 1;
    }
    void fpgaTextFollowsTheModel() {
        QFETCH(int, model);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, text);
        QFETCH(int, requests);
        EmulatorFixture emulator(static_cast<uint16_t>(model));
        emulator.board().setFpga(static_cast<uint8_t>(major), static_cast<uint8_t>(minor));
        OpenBoard open(emulator);
        dialogkit::RecordingMessages messages;
        CAboutDlg about;
        about.setMessages(&messages);
        about.board = open.board;
        about.readVersions();
        about.show();
        QCOMPARE(about.controlText(1018), text);
        QCOMPARE(countRequests(emulator.requests(), protocol::kFpgaVersion), std::size_t(requests));
        // A model without FPGA text is a normal case for the box: the field stays empty and the
        // user gets no message.
        QVERIFY(messages.shown().isEmpty());
    }

    void driverTextEndsAtItsNulAndHoldsAtMostSevenCharacters_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "2.1" << "2.1";
        QTest::newRow("seven") << "1.2.3.4" << "1.2.3.4";
        QTest::newRow("longer is cut by the block") << "ABCDEFGHIJ" << "ABCDEFG";
        QTest::newRow("empty") << "" << "";
    }
    void driverTextEndsAtItsNulAndHoldsAtMostSevenCharacters() {
        QFETCH(QString, driver);
        QFETCH(QString, text);
        EmulatorFixture emulator(0x9070);
        emulator.board().setDriverText(driver.toStdString());
        OpenBoard open(emulator);
        CAboutDlg about;
        about.board = open.board;
        about.readVersions();
        about.show();
        QCOMPARE(about.controlText(1017), text);
    }

    void failedReadsLeaveEmptyFieldsAndNoMessage() {
        EmulatorFixture emulator(0x9170);
        // Both values are non-empty, so an empty field below can only come from a failed read and
        // not from an empty answer.
        emulator.board().setFirmware({1, 2, 3, 4});
        emulator.board().setDriverText("9.9");
        OpenBoard open(emulator);
        // Armed after the open, which must succeed. 100 is far more than the box needs, so every
        // read fails and some faults are left over.
        emulator.board().failNext(100, velk::emu::Fault::Error);
        dialogkit::RecordingMessages messages;
        CAboutDlg about;
        about.setMessages(&messages);
        about.board = open.board;
        about.readVersions();
        about.show();
        emulator.board().clearFaults();  // so that the board closes at the end
        for (int id : {1016, 1017, 1018}) QCOMPARE(about.controlText(id), QString());
        QVERIFY(messages.shown().isEmpty());
        QVERIFY(about.isVisible());
    }

    void demonstrationShowsDemoWithoutAskingTheBoard() {
        EmulatorFixture emulator(0x9170);
        OpenBoard open(emulator);
        // The handle is open and would answer, so the empty log shows that the flag alone decides,
        // not a missing board.
        setDemonstration(true);
        CAboutDlg about;
        about.board = open.board;
        about.readVersions();
        about.show();
        for (int id : {1016, 1017, 1018}) QCOMPARE(about.controlText(id), QStringLiteral("DEMO"));
        QVERIFY(emulator.requests().empty());
    }

    void boxShowsItsTextsReadOnlyAndClosesWithOk() {
        // No board is set here; in demonstration mode readVersions() does without one.
        setDemonstration(true);
        CAboutDlg about;
        about.readVersions();
        about.show();
        QCOMPARE(about.windowTitle(), QStringLiteral("VELK/ORBA Control Utility"));
        const QList<QPair<int, QString>> fields{
            {1017, "Driver Version:"}, {1018, "FPGA Version:"}, {1016, "Firmware Version:"}};
        for (const auto& [id, label] : fields) {
            QVERIFY(about.controlAs<QLineEdit>(id)->isReadOnly());
            QCOMPARE(about.buddyLabel(id)->text(), label);
        }
        // The version line is looked up by its text among all labels, and one match is enough.
        bool versionLine = false;
        for (auto* label : about.findChildren<QLabel*>())
            versionLine |= label->text() == QStringLiteral("VELK/ORBA Control Utility Version 1.510");
        QVERIFY(versionLine);
        auto* ok = about.controlAs<QPushButton>(dialogkit::kIdOk);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        // Being the default button is what makes Return work from a field that does not use the
        // key itself.
        QVERIFY(ok->isDefault());

        // Return in a version field gives the default button.
        QTest::keyClick(about.control(1018), Qt::Key_Return);
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }
};

// Supplies main() with a QApplication, which widgets need. The include after it brings in the
// generated meta-object code, required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AboutTest)
#include "about_test.moc"
