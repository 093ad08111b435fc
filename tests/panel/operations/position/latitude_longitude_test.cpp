// Retrieve Latitude and Retrieve Longitude: how the board's raw degrees
// (180 and above for South or West) and minutes are shown, and the values
// made up in demonstration mode.
#include <QtTest>
#include <cstdio>

#include "dialog_fixture.h"
#include "get_latitude_dialog.h"
#include "get_longitude_dialog.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velkpanel::testing::DialogFixture;

namespace {

// Lets one test body serve both dialogs. The axis picks the dialog to open, the board value to
// set, the wording to expect and the order of the demonstration's draws.
enum class Axis { Latitude, Longitude };

// Gives either dialog as its common base class, owned by the caller, so the tests read both
// through the same field ids.
std::unique_ptr<CoordinateDialog> openAxis(DialogFixture &fixture, Axis axis) {
    if (axis == Axis::Latitude) return fixture.open<CVelkGetLatitude>();
    return fixture.open<CVelkGetLongitude>();
}

// The demonstration's made-up raw degrees as the dialog words them.
QString expectedText(Axis axis, int degrees) {
    // From 180 on, 180 is taken off and the side changes: 200 reads "-20  (South)" and 179 reads "
    // 179  (North)". North starts with a space where South has its minus. No cutting is needed
    // here, because the demonstration's degrees end at 999 and "-819  (South)" has 13 characters.
    if (axis == Axis::Latitude)
        return degrees >= 180 ? QStringLiteral("-%1  (South)").arg(degrees - 180)
                              : QStringLiteral(" %1  (North)").arg(degrees);
    // Longitude has no sign and no parentheses; 200 reads "20   West".
    return degrees >= 180 ? QStringLiteral("%1   West").arg(degrees - 180) : QStringLiteral("%1   East").arg(degrees);
}

}  // namespace

// Makes the type known to Qt's meta-type system so that it can be a column of test data. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Axis)

class LatitudeLongitudeTest : public QObject {
    Q_OBJECT

private slots:
    void boardValuesAreShown_data() {
        QTest::addColumn<Axis>("axis");
        QTest::addColumn<int>("degrees");
        // Minutes are given in ten-thousandths, so 305000 stands for 30.5.
        QTest::addColumn<int>("minutesTimes10000");
        QTest::addColumn<QString>("degreesText");
        QTest::addColumn<QString>("minutesText");
        QTest::newRow("latitude 225 is 45 South") << Axis::Latitude << 225 << 305000 << "-45  (South)"
                                                  << "30.5";
        QTest::newRow("latitude 45 is 45 North") << Axis::Latitude << 45 << 0 << " 45  (North)"
                                                 << "0";
        // The smallest southern value. The minus belongs to the wording and not to the number, so
        // it stays even in front of 0.
        QTest::newRow("latitude 180 is 0 South") << Axis::Latitude << 180 << 599999 << "-0  (South)"
                                                 << "59.9999";
        QTest::newRow("latitude 179 is 179 North") << Axis::Latitude << 179 << 10000 << " 179  (North)"
                                                   << "1";
        // 10179 - 180 is 9999, and "-9999  (South)" has exactly 14 characters, the most that is
        // shown.
        QTest::newRow("latitude 10179 just fits") << Axis::Latitude << 10179 << 0 << "-9999  (South)"
                                                  << "0";
        // One degree more adds a fifth digit and makes 15 characters, so the closing parenthesis
        // is lost.
        QTest::newRow("latitude 10180 is cut") << Axis::Latitude << 10180 << 0 << "-10000  (South"
                                               << "0";
        QTest::newRow("latitude 65535 is cut") << Axis::Latitude << 65535 << 0 << "-65355  (South"
                                               << "0";
        QTest::newRow("longitude 255 is 75 West") << Axis::Longitude << 255 << 123456 << "75   West"
                                                  << "12.3456";
        QTest::newRow("longitude 179 is 179 East") << Axis::Longitude << 179 << 0 << "179   East"
                                                   << "0";
        QTest::newRow("longitude 180 is 0 West") << Axis::Longitude << 180 << 0 << "0   West"
                                                 << "0";
        QTest::newRow("longitude 225 is 45 West") << Axis::Longitude << 225 << 305000 << "45   West"
                                                  << "30.5";
        QTest::newRow("longitude 45 is 45 East") << Axis::Longitude << 45 << 0 << "45   East"
                                                 << "0";
        // The largest raw value still shows whole, since "65355   West" has only 12 characters.
        QTest::newRow("longitude 65535") << Axis::Longitude << 65535 << 0 << "65355   West"
                                         << "0";
    }
    void boardValuesAreShown() {
        QFETCH(Axis, axis);
        QFETCH(int, degrees);
        QFETCH(int, minutesTimes10000);
        QFETCH(QString, degreesText);
        QFETCH(QString, minutesText);
        auto fixture = DialogFixture::live(0x9070);
        // The casts are needed because the braces do not allow an int to be narrowed silently. The
        // rows stay within 0 to 65535, so no degrees are lost.
        const velk::emu::Position position{static_cast<uint16_t>(degrees), static_cast<uint32_t>(minutesTimes10000)};
        if (axis == Axis::Latitude)
            fixture.board().setLatitude(position);
        else
            fixture.board().setLongitude(position);

        const auto dialog = openAxis(fixture, axis);

        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->controlText(kCoordinateDegreesField), degreesText);
        QCOMPARE(dialog->controlText(kCoordinateMinutesField), minutesText);
        // The dialog also keeps the degrees as a string of its own, which must be cut in the same
        // way as the field's text.
        QCOMPARE(QString::fromStdString(dialog->degreesText), degreesText);
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    // Every raw value gives at most 14 characters: the whole text when it
    // fits, its beginning when not.
    void latitudeTextNeverOutgrowsItsBuffer() {
        // The counter is an int on purpose: a 16-bit one would wrap from 65535 to 0 and the loop
        // would never end.
        for (int degrees = 0; degrees <= 0xFFFF; ++degrees) {
            // Large enough for the longest uncut text, "-65355  (South)", which takes 15
            // characters and the terminator.
            char full[32];
            if (degrees >= 180)
                std::snprintf(full, sizeof full, "-%d  (South)", degrees - 180);
            else
                std::snprintf(full, sizeof full, " %d  (North)", degrees);
            const std::string text = latitudeText(static_cast<uint16_t>(degrees));
            QVERIFY(text.size() <= 14);
            // substr stops at the end of a shorter string, so the same line covers texts that fit
            // and texts that are cut.
            QCOMPARE(text, std::string(full).substr(0, 14));
        }
    }

    // Two draws per query: latitude takes degrees first, longitude minutes
    // first. Each opening and each Retrieve draws anew.
    void demonstrationDrawsInOrder_data() {
        QTest::addColumn<Axis>("axis");
        QTest::addColumn<uint32_t>("seed");
        QTest::newRow("latitude") << Axis::Latitude << 12345u;
        QTest::newRow("longitude") << Axis::Longitude << 12345u;
        QTest::newRow("latitude, other seed") << Axis::Latitude << 0xDEADBEEFu;
        QTest::newRow("longitude, other seed") << Axis::Longitude << 0xDEADBEEFu;
    }
    void demonstrationDrawsInOrder() {
        QFETCH(Axis, axis);
        QFETCH(uint32_t, seed);
        auto fixture = DialogFixture::demo();
        // Has to come before opening, which already makes the first two draws.
        fixture.session().random().seed(seed);
        DemoRandom expected;
        expected.seed(seed);

        const auto dialog = openAxis(fixture, axis);
        // Round 0 checks the opening and two presses of Retrieve follow, so six draws are compared
        // in order.
        for (int query = 0; query < 3; ++query) {
            if (query > 0) velkpanel::testing::click(*dialog, 1004);
            int degrees = 0;
            int minutes = 0;
            // The order decides which field gets which number. With draws of 200 and 50, latitude
            // shows degrees 201 as "-21  (South)" and minutes 51, while longitude shows minutes 3
            // and degrees 51 as "51   East".
            if (axis == Axis::Latitude) {
                // Degrees run from 1 to 999 and minutes from 1 to 99, so the demonstration can
                // show values that no real position has.
                degrees = expected.next() % 999 + 1;
                minutes = expected.next() % 99 + 1;
            } else {
                minutes = expected.next() % 99 + 1;
                degrees = expected.next() % 999 + 1;
            }
            QCOMPARE(dialog->controlText(kCoordinateDegreesField), expectedText(axis, degrees));
            QCOMPARE(dialog->controlText(kCoordinateMinutesField), QString::number(minutes));
        }
        QVERIFY(dialog->isVisible());
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void theGeneratorCarriesOverFromOneDialogToTheNext() {
        auto fixture = DialogFixture::demo();
        fixture.session().random().seed(7);
        DemoRandom expected;
        expected.seed(7);
        // The returned dialog is dropped at once, but its opening has already made two draws from
        // the session's generator.
        fixture.open<CVelkGetLatitude>();
        // Skips the latitude's two draws, so that the twin stands at the third when the longitude
        // dialog opens.
        expected.next();
        expected.next();
        const auto longitude = fixture.open<CVelkGetLongitude>();
        // Minutes take the third draw and degrees the fourth, and the two lines must not change
        // places.
        const int minutes = expected.next() % 99 + 1;
        const int degrees = expected.next() % 999 + 1;
        QCOMPARE(longitude->controlText(kCoordinateDegreesField), expectedText(Axis::Longitude, degrees));
        QCOMPARE(longitude->controlText(kCoordinateMinutesField), QString::number(minutes));
    }
};

QTEST_MAIN(LatitudeLongitudeTest)
#include "latitude_longitude_test.moc"
