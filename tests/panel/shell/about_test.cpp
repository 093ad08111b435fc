// The About box: the versions it reads from an emulated board, and its
// demonstration texts.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <array>

#include "about_dialog.h"
#include "dialog_fixture.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velkpanel::testing::DialogFixture;
namespace protocol = velk::protocol;

using FirmwareBytes = std::array<uint8_t, 4>;
// Checks how the box turns version bytes into text and how many requests that takes. Each test
// prepares an emulated board, opens the box through openAbout() or, in one case, by hand, and
// compares the fields with the expected text. Field 1016 is the firmware, 1017 the driver and 1018
// the FPGA. The versions are read once before the box is shown, so the board has to be prepared
// first. The declaration here lets a test table carry the four firmware bytes in a column.
Q_DECLARE_METATYPE(FirmwareBytes)

namespace {

// The box as the main window opens it: handed over, versions read, shown.
std::unique_ptr<CAboutDlg> openAbout(DialogFixture &fixture) {
    // The box works on the fixture's board, so callers keep the fixture alive longer than the box.
    // They declare it first, and locals are destroyed in reverse order.
    auto about = fixture.make<CAboutDlg>();
    about->readVersions();
    about->show();
    return about;
}

}  // namespace

class AboutTest : public QObject {
    Q_OBJECT

private slots:
    void firmwareIsReadUntilByteIIsZero_data() {
        // Each read delivers all four bytes, and read number i looks at byte i to decide whether
        // to go on. The reads column counts the requests this takes.
        QTest::addColumn<FirmwareBytes>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reads");
        QTest::newRow("no zero byte") << FirmwareBytes{0x01, 0x02, 0x0A, 0xFF} << "01-02-0A-FF" << 4;
        // The first read finds byte 0 to be zero and ends the loop, and the text stays empty
        // although the other bytes are set.
        QTest::newRow("first byte zero") << FirmwareBytes{0x00, 0x02, 0x03, 0x04} << "" << 1;
        // The first read sees 0x12 and goes on, the second sees 0x00 and stops. The text still
        // shows all four bytes, since the second read delivered them too.
        QTest::newRow("second byte zero") << FirmwareBytes{0x12, 0x00, 0x34, 0x56} << "12-00-34-56" << 2;
        // The zero is met on the fourth read, which is the last one anyway, so the count equals
        // that of a version without a zero.
        QTest::newRow("last byte zero") << FirmwareBytes{0xAB, 0xCD, 0xEF, 0x00} << "AB-CD-EF-00" << 4;
    }
    void firmwareIsReadUntilByteIIsZero() {
        QFETCH(FirmwareBytes, bytes);
        QFETCH(QString, text);
        QFETCH(int, reads);
        auto fixture = DialogFixture::live(0x9170);
        fixture.board().setFirmware(bytes);
        const auto about = openAbout(fixture);
        QCOMPARE(about->controlText(1016), text);
        QCOMPARE(fixture.requestCount(protocol::kFirmwareVersion), std::size_t(reads));
    }

    void fpgaTextFollowsTheModel_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("requests");
        // The board has a version set in this row too, so the empty text and the count of 0 come
        // from the model alone.
        QTest::newRow("0x9070 has none") << 0x9070 << 3 << 12 << "" << 0;
        QTest::newRow("0x9051 has none") << 0x9051 << 3 << 12 << "" << 0;
        // The parts are decimal, unlike the firmware's hexadecimal bytes: 12 is shown as 12, not
        // 0C. Two digits are the minimum, so 3 becomes 03.
        QTest::newRow("0x9170") << 0x9170 << 3 << 12 << "03-12" << 1;
        // The width is a minimum and not a limit: 123 keeps its three digits.
        QTest::newRow("0x7000, three digits") << 0x7000 << 123 << 7 << "123-07" << 1;
    }
    void fpgaTextFollowsTheModel() {
        QFETCH(int, model);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, text);
        QFETCH(int, requests);
        auto fixture = DialogFixture::live(static_cast<uint16_t>(model));
        fixture.board().setFpga(static_cast<uint8_t>(major), static_cast<uint8_t>(minor));
        const auto about = openAbout(fixture);
        QCOMPARE(about->controlText(1018), text);
        QCOMPARE(fixture.requestCount(protocol::kFpgaVersion), std::size_t(requests));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void driverTextEndsAtItsNulAndHoldsAtMostSevenCharacters_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "2.1"
                               << "2.1";
        QTest::newRow("seven") << "1.2.3.4"
                               << "1.2.3.4";
        // Ten characters are given and the first seven remain, so the text still ends properly
        // without its own NUL in reach.
        QTest::newRow("longer is cut by the block") << "ABCDEFGHIJ"
                                                    << "ABCDEFG";
        QTest::newRow("empty") << ""
                               << "";
    }
    void driverTextEndsAtItsNulAndHoldsAtMostSevenCharacters() {
        QFETCH(QString, driver);
        QFETCH(QString, text);
        auto fixture = DialogFixture::live(0x9070);
        fixture.board().setDriverText(driver.toStdString());
        const auto about = openAbout(fixture);
        QCOMPARE(about->controlText(1017), text);
    }

    void failedReadsLeaveEmptyFieldsAndNoMessage() {
        auto fixture = DialogFixture::live(0x9170);
        // Real versions are set before the failures are armed. Empty fields then show that the
        // reads failed, not that there was nothing to read.
        fixture.board().setFirmware({1, 2, 3, 4});
        fixture.board().setDriverText("9.9");
        // No request code is given, so the failures are not tied to one kind of read. 100 is far
        // more than the few requests the box makes.
        fixture.board().failNext(100, velk::emu::Fault::Error);
        const auto about = openAbout(fixture);
        fixture.board().clearFaults();  // so that the board closes at the end
        for (int id : {1016, 1017, 1018}) QCOMPARE(about->controlText(id), QString());
        QVERIFY(fixture.messages.shown().isEmpty());
        QVERIFY(about->isVisible());
    }

    // The run's demonstration flag decides, not the handed-over one.
    void demonstrationShowsDemoWithoutAskingTheBoard() {
        auto fixture = DialogFixture::live(0x9170);
        // A second session, separate from the fixture's live one. It is declared before the box,
        // so it outlives the pointer handed over below.
        Session demoRun(fixture.clock);
        demoRun.board().makeDemonstration();
        CAboutDlg about;
        // The handover contradicts itself on purpose: a live board and a false flag, but a session
        // in demonstration mode. If the flag decided, the live board would be asked and its log
        // would not be empty.
        about.takeHandover(Handover{fixture.session().board().get(), false, &demoRun});
        about.readVersions();
        about.show();
        for (int id : {1016, 1017, 1018}) QCOMPARE(about.controlText(id), QStringLiteral("DEMO"));
        QVERIFY(fixture.requests().empty());
    }

    void boxShowsItsTextsReadOnlyAndClosesWithOk() {
        auto fixture = DialogFixture::demo();
        const auto box = openAbout(fixture);
        CAboutDlg &about = *box;
        QCOMPARE(about.windowTitle(), QStringLiteral("VELK/ORBA Control Utility"));
        const QList<QPair<int, QString>> fields{
            {1017, "Driver Version:"}, {1018, "FPGA Version:"}, {1016, "Firmware Version:"}};
        for (const auto &[id, label] : fields) {
            QVERIFY(about.controlAs<QLineEdit>(id)->isReadOnly());
            QCOMPARE(about.buddyLabel(id)->text(), label);
        }
        bool versionLine = false;
        // The version line has no control id to look it up by, so all labels are searched and one
        // match is enough.
        for (auto *label : about.findChildren<QLabel *>())
            versionLine |= label->text() == QStringLiteral("VELK/ORBA Control Utility Version 1.510");
        QVERIFY(versionLine);
        auto *ok = about.controlAs<QPushButton>(dialogkit::kIdOk);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());

        // Return in a version field gives the default button.
        QTest::keyClick(about.control(1018), Qt::Key_Return);
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(AboutTest)
#include "about_test.moc"
