// The run's session and the operation-dialog base: how the board is
// released, the demonstration day of year, and the shapes the operation
// dialogs share, shown on a small dialog of this file's own.
#include <QPushButton>
#include <QtTest>

#include "dialog_fixture.h"
#include "operation_dialog.h"
#include "session.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velkpanel::testing::click;
using velkpanel::testing::DialogFixture;
using velkpanel::testing::pressReturn;
using velkpanel::testing::type;
namespace protocol = velk::protocol;

namespace {

using dialogkit::ControlKind;
using dialogkit::kEditField;
using dialogkit::kNoControlId;
using dialogkit::kTabStop;

constexpr int kValueField = 1000;
constexpr int kQueryButton = 1004;
constexpr int kSetButton = 1005;

// Opens with a query of the board's synchronization, queries again on its
// button, and sets the propagation correction then closes: the shapes of
// the real operation dialogs.
class SampleOperation : public OperationDialog {
public:
    SampleOperation()
        : OperationDialog(
              dialogkit::DialogTemplate{140,
                                        "Sample",
                                        {160, 80},
                                        {
                                            {kValueField, ControlKind::Edit, "", 60, 10, 40, 14, kEditField},
                                            {kQueryButton, ControlKind::PushButton, "Query", 10, 50, 50, 14, kTabStop},
                                            {kSetButton, ControlKind::PushButton, "Set", 90, 50, 50, 14, kTabStop},
                                            {kNoControlId, ControlKind::Label, "Value", 10, 13, 40, 8},
                                        }}) {
        // Ties the edit field to value in both directions: showFields() writes the number into the
        // field and readFields() takes it back.
        exchange().integer(kValueField, value);
        queryOnOpenAnd(kQueryButton, [this] { query(); });
        onButton(kSetButton, [this] {
            // If the field's text cannot be read, nothing is sent and the dialog stays as it is.
            // Otherwise the set runs first, as an argument, and setThenAccept() judges its status:
            // success closes the dialog, failure shows the message and keeps it open.
            if (readFields()) setThenAccept(VELK_setPropDelayCorr(board, &value), "Could not set!!");
        });
        returnRuns(kSetButton);
    }

    int32_t value = 0;
    int queries = 0;
    // Set by the query that runs while the dialog opens. It is gathered with |=, so a later query
    // from the button, when opening() is false, does not clear it.
    bool openingSeen = false;

private:
    void query() {
        ++queries;
        openingSeen |= opening();
        uint8_t block[4]{};
        // Returns before value or the field is touched, so a failed query leaves the last good
        // number on screen.
        if (!succeeded(VELK_synchStatus(board, block), "Could not query!!")) return;
        // Any non-zero first byte counts as synchronized and is shown as 1. The value has to be
        // stored before showFields(), which copies it into the field.
        value = block[0] != 0 ? 1 : 0;
        showFields();
    }
};

}  // namespace

class SessionTest : public QObject {
    Q_OBJECT

private slots:
    // ---- the board holder -------------------------------------------------

    void aDemonstrationHandleIsFreedNotClosed() {
        Session session;
        // A demonstration handle has a model but no device behind it. demoMode() follows the
        // holder: true from here until the release, and false once the handle is gone.
        QVERIFY(session.board().makeDemonstration());
        QVERIFY(session.demoMode());
        QCOMPARE(session.board().get()->model, kDemonstrationModel);
        QCOMPARE(session.board().get()->device, nullptr);
        session.board().release();  // free: a VELK_close of it would fail on the null device
        QVERIFY(!session.demoMode());
        QCOMPARE(session.board().get(), nullptr);
    }

    void anOpenedBoardIsClosedOnceWhenTheSessionEnds() {
        velk::testing::EmulatorFixture emulator(0x9070);
        {
            // The inner scope ends the session while the emulator is still running, so the close
            // request can be received and then counted. One request means that the holder neither
            // forgets the handle nor closes it twice.
            Session session;
            // open() gives its status as a uint8_t, and QCOMPARE wants the same type on both
            // sides, hence the cast.
            QCOMPARE(session.board().open(emulator.name().c_str()), uint8_t(VELK_SUCCESS));
            QVERIFY(!session.demoMode());
        }
        QCOMPARE(emulator.requestCount(protocol::kClose), std::size_t(1));
    }

    void aFailedOpenLeavesNothingToFreeAndReleasesQuietly() {
        velk::testing::TempDir empty;
        // Points the device lookup at an empty directory, so the name cannot be found. The
        // environment belongs to the whole process, which is why the variable is removed again at
        // the end.
        qputenv("VELK_DEVICE_DIR", QByteArray::fromStdString(empty.path()));
        Session session;
        QCOMPARE(session.board().open("VELKpci0"), uint8_t(VELK_OPEN_FAILED));
        QCOMPARE(session.board().get(), nullptr);
        session.board().release();  // VELK_close of the null handle: nothing happens
        qunsetenv("VELK_DEVICE_DIR");
    }

    // ---- the demonstration calendar ---------------------------------------

    void dayOfYearTakesEveryFourthYearAsLeap_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("dayOfYear");
        QTest::newRow("1 January") << 2023 << 1 << 1 << 1;
        QTest::newRow("1 March, leap") << 2024 << 3 << 1 << 61;
        QTest::newRow("1 March, common") << 2023 << 3 << 1 << 60;
        QTest::newRow("31 December, leap") << 2024 << 12 << 31 << 366;
        QTest::newRow("31 December, common") << 2025 << 12 << 31 << 365;
        QTest::newRow("2100 counts as leap") << 2100 << 3 << 1 << 61;
        QTest::newRow("2100, last day") << 2100 << 12 << 31 << 366;
    }
    void dayOfYearTakesEveryFourthYearAsLeap() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, dayOfYear);
        // The third field and the time of day are the same in every row, so the result depends on
        // year, month and day alone.
        const hostclock::HostTime date{
            static_cast<uint16_t>(year), static_cast<uint16_t>(month), 0, static_cast<uint16_t>(day), 12, 0, 0, 0};
        QCOMPARE(demoDayOfYear(date), dayOfYear);
    }

    // A dialog reads the host clock of its session, not the machine's.
    void theSessionsClockIsTheOneDialogsRead() {
        auto fixture = DialogFixture::demo();
        // The session keeps a reference to the fixture's clock, so setting it after construction
        // still takes effect. A year of 2100 cannot be mistaken for the machine's own date.
        fixture.clock.setUtc(2100, 3, 1, 23, 59, 58, 250);
        // make() hands the session over without showing the dialog; that is enough to reach its
        // clock.
        auto dialog = fixture.make<SampleOperation>();
        const hostclock::HostTime now = dialog->session().clock().nowUtc();
        QCOMPARE(now.wYear, uint16_t(2100));
        QCOMPARE(demoDayOfYear(now), 61);
    }

    // ---- the shapes of the base -------------------------------------------

    void theQueryRunsOnOpeningAndOnItsButton() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<SampleOperation>();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->openingSeen);
        QCOMPARE(dialog->controlText(kValueField), QStringLiteral("1"));
        // The first query found the reference present and showed 1. Taking it away changes the
        // answer, so the 0 below proves that the button asked the board again and did not
        // redisplay the old value.
        fixture.board().setReference(false);
        click(*dialog, kQueryButton);
        QCOMPARE(dialog->queries, 2);
        QCOMPARE(dialog->controlText(kValueField), QStringLiteral("0"));
        // One request for the opening and one for the click: showing the dialog does not query
        // twice.
        QCOMPARE(fixture.requestCount(protocol::kSyncStatus), std::size_t(2));
    }

    void aFailedQueryReportsAndKeepsWhatWasShown() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<SampleOperation>();
        // Armed after the opening query has succeeded and put 1 in the field, so the single fault
        // hits the query from the button.
        fixture.board().failNext(1, velk::emu::Fault::Error);
        click(*dialog, kQueryButton);
        QCOMPARE(fixture.messages.texts(), QStringList{QStringLiteral("Could not query!!")});
        QCOMPARE(dialog->controlText(kValueField), QStringLiteral("1"));
        QVERIFY(dialog->isVisible());
    }

    void aSetClosesOnSuccessAndStaysOpenOnRefusal() {
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = fixture.open<SampleOperation>();
        type(*dialog, kValueField, QStringLiteral("9000"));
        // The focus is on Query on purpose: if Return pressed the focused button, a query would
        // run and no set message would appear. The message also shows that 9000 was read from the
        // field and then refused by the set call.
        pressReturn(*dialog, kQueryButton);  // Return runs Set, whichever control has the focus
        QCOMPARE(fixture.messages.texts(), QStringList{QStringLiteral("Could not set!!")});
        QVERIFY(dialog->isVisible());
        type(*dialog, kValueField, QStringLiteral("100"));
        click(*dialog, kSetButton);
        // The same dialog accepts a second try: a refused set leaves it usable, and 100 then
        // closes it as accepted.
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    void messagesGoWhereTheSessionSays() {
        auto fixture = DialogFixture::live(0x9070);
        // Armed before the dialog opens, so the opening query itself fails. This checks that the
        // recorder is already in place at that early point and that the message names the dialog
        // as its owner.
        fixture.board().failNext(1, velk::emu::Fault::Error);
        const auto dialog = fixture.open<SampleOperation>();
        QCOMPARE(&dialog->messages(), static_cast<dialogkit::Messages *>(&fixture.messages));
        QCOMPARE(fixture.messages.shown().size(), 1);
        QCOMPARE(fixture.messages.shown().front().caption, QStringLiteral("Velkpanel"));
        QCOMPARE(fixture.messages.shown().front().owner, dialog.get());
    }
};

QTEST_MAIN(SessionTest)
#include "session_test.moc"
