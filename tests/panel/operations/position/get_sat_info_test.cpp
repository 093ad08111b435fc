// Retrieve Satellite Information: the satellites tracked, from the board's
// first reply byte, and the made-up counts of demonstration mode.
#include <QtTest>

#include "dialog_fixture.h"
#include "get_sat_info_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velkpanel::testing::DialogFixture;

namespace {

constexpr int kSatellitesField = 1022;

}  // namespace

// The counts come either from a board set up before opening or from a seeded generator that the
// test follows step by step.
class GetSatInfoTest : public QObject {
    Q_OBJECT

private slots:
    void trackedSatellitesAreShown_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("tracked");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0x9070 << 0 << 0 << "0";
        // Tracked is 8 and extra is 7, so a dialog that read the wrong byte or added the two would
        // not show 8.
        QTest::newRow("eight, the second byte ignored") << 0x9172 << 8 << 7 << "8";
        // The largest byte value must stay 255; taken as a signed byte it would come out as -1.
        QTest::newRow("a full byte") << 0x7100 << 255 << 255 << "255";
    }
    void trackedSatellitesAreShown() {
        QFETCH(int, model);
        QFETCH(int, tracked);
        QFETCH(int, extra);
        QFETCH(QString, text);
        auto fixture = DialogFixture::live(static_cast<uint16_t>(model));
        fixture.board().setSatellites(static_cast<uint8_t>(tracked), static_cast<uint8_t>(extra));
        const auto dialog = fixture.open<CVelkGetSatInfo>();
        QCOMPARE(dialog->controlText(kSatellitesField), text);
        // The number kept in the dialog has to agree with the text in its field.
        QCOMPARE(dialog->satellites, uint32_t(tracked));
        QCOMPARE(fixture.requestCount(velk::protocol::kSatInfo), std::size_t(1));
    }

    void demonstrationDrawsOneValuePerQuery() {
        auto fixture = DialogFixture::demo();
        fixture.session().random().seed(99);
        // A twin generator with the same seed gives the same draws as long as both are stepped
        // equally often.
        DemoRandom expected;
        expected.seed(99);
        const auto dialog = fixture.open<CVelkGetSatInfo>();
        // Round 0 is the opening and four presses of Return follow, five draws in all.
        for (int query = 0; query < 5; ++query) {
            if (query > 0) velkpanel::testing::pressReturn(*dialog, 1004);
            // The remainder gives counts from 0 to 8: a draw of 17 shows 8 and a draw of 18 shows
            // 0.
            QCOMPARE(dialog->controlText(kSatellitesField), QString::number(expected.next() % 9));
        }
        QVERIFY(dialog->isVisible());
    }
};

QTEST_MAIN(GetSatInfoTest)
#include "get_sat_info_test.moc"
