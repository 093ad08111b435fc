// Retrieve Altitude: the board's altitude shown with six significant digits,
// and the made-up altitudes of demonstration mode.
#include <QLabel>
#include <QtTest>

#include "dialog_fixture.h"
#include "get_altitude_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velkpanel::testing::DialogFixture;

namespace {

constexpr int kAltitudeField = 1021;

}  // namespace

// Live tests set the board's altitude before opening and read the field. Demonstration tests
// compare the field with a second generator started from the same seed.
class GetAltitudeTest : public QObject {
    Q_OBJECT

private slots:
    void boardAltitudeIsShown_data() {
        QTest::addColumn<uint32_t>("tenths");
        QTest::addColumn<QString>("text");
        QTest::newRow("123.4 m") << 1234u << "123.4";
        QTest::newRow("none") << 0u << "0";
        // 12345678 tenths are 1234567.8 m. That needs more than six digits before the point, so
        // the text changes to exponent form, rounded to 1.23457e+06.
        QTest::newRow("exponent form") << 12345678u << "1.23457e+06";
        // 4294967295 tenths are 429496729.5 m. Read as a signed number the same bits would be -1
        // tenth and show as -0.1.
        QTest::newRow("unsigned, never negative") << 0xFFFFFFFFu << "4.29497e+08";
    }
    void boardAltitudeIsShown() {
        QFETCH(uint32_t, tenths);
        QFETCH(QString, text);
        auto fixture = DialogFixture::live(0x7100);
        fixture.board().setAltitudeTenths(tenths);
        const auto dialog = fixture.open<CVelkGetAltitude>();
        QCOMPARE(dialog->controlText(kAltitudeField), text);
        QCOMPARE(fixture.requestCount(velk::protocol::kAltitude), std::size_t(1));
    }

    void unitStandsRightOfTheField() {
        auto fixture = DialogFixture::demo();
        const auto dialog = fixture.open<CVelkGetAltitude>();
        const QWidget *field = dialog->control(kAltitudeField);
        bool unitFound = false;
        for (const auto *label : dialog->findChildren<QLabel *>()) {
            if (label->text() != QStringLiteral("[meters]")) continue;
            unitFound = true;
            QVERIFY(label->geometry().left() >= field->geometry().right());
            // The rectangle spans the field's height and is very wide, so meeting it means that
            // the label overlaps the field vertically, however far to the right it stands.
            QVERIFY(label->geometry().intersects(QRect(0, field->y(), 10000, field->height())));
        }
        // Without this the test would pass when no label has the text, since the loop would then
        // check nothing.
        QVERIFY(unitFound);
    }

    void demonstrationDrawsOneValuePerQuery() {
        auto fixture = DialogFixture::demo();
        // Seeded before opening, because opening already draws the first value.
        fixture.session().random().seed(2024);
        DemoRandom expected;
        expected.seed(2024);
        const auto dialog = fixture.open<CVelkGetAltitude>();
        for (int query = 0; query < 4; ++query) {
            // Round 0 checks the value drawn at opening, and the other three rounds each press
            // Retrieve first.
            if (query > 0) velkpanel::testing::click(*dialog, 1004);
            // The range check below holds the result to 32768, so a draw is at most 32767 and the
            // remainder leaves it unchanged: 32767 gives 32768.
            const int altitude = expected.next() % 100000 + 1;
            QVERIFY(altitude >= 1 && altitude <= 32768);
            QCOMPARE(dialog->controlText(kAltitudeField), QString::number(altitude));
        }
        QVERIFY(fixture.messages.shown().isEmpty());
    }
};

QTEST_MAIN(GetAltitudeTest)
#include "get_altitude_test.moc"
