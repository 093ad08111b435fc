// The four position dialogs (altitude, latitude, longitude, satellites) as
// the main window runs them from their commands: the query at opening and on
// "Retrieve", what a failure does, the keys and buttons that close them, and
// the labels that name their fields.
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <memory>

#include "dialog_fixture.h"
#include "panel_ids.h"
#include "position_dialogs.h"
#include "velk_protocol.h"

using namespace velkpanel;
using velkpanel::testing::DialogFixture;
using velkpanel::testing::fieldTexts;
namespace protocol = velk::protocol;

namespace {

// Ties a command to what its dialog must do: the request it sends, the message it shows on failure
// and the fields it fills. The tests carry only the command in their data rows and look the rest
// up here, so a new position dialog needs one more entry in the table.
struct PositionDialog {
    const char *name;
    int command;
    uint32_t request;
    const char *failure;
    QList<int> fields;  // the read-only fields
};

// The list is built at the first call and lives until the program ends, so references to its
// entries stay valid throughout a test.
const QList<PositionDialog> &positionDialogs() {
    static const QList<PositionDialog> dialogs{
        {"altitude", kCmdSatAltitude, protocol::kAltitude, "Could not retrieve Altitude information!!", {1021}},
        {"latitude", kCmdSatLatitude, protocol::kLatitude, "Could not receive Latitude Information!!", {1023, 1001}},
        {"longitude",
         kCmdSatLongitude,
         protocol::kLongitude,
         "Could not retrieve Longitude information!!",
         {1023, 1001}},
        {"satellites", kCmdSatInfo, protocol::kSatInfo, "Could not retrieve Satellite info from board!!", {1022}},
    };
    return dialogs;
}

const PositionDialog &positionDialog(int command) {
    for (const auto &dialog : positionDialogs())
        if (dialog.command == command) return dialog;
    // Ends the whole run on a command that is not in the table. It does not return, so the
    // function needs no value after it.
    qFatal("not a position command");
}

// The command's dialog as the main window makes it, not yet run.
std::unique_ptr<OperationDialog> makeCommand(DialogFixture &fixture, int command) {
    // A fresh registry for each call, gone when the function returns; only the dialog it made is
    // handed on.
    OperationRegistry registry;
    addPositionDialogs(registry);
    // The session belongs to the fixture, so the fixture has to outlive the dialog. The tests see
    // to this by declaring the fixture first.
    Session &session = fixture.session();
    return registry.make(command, handoverFrom(session));
}

// Uses show() and not a modal run, so control comes back to the test. The opening query is already
// done by then, and the tests count it straight away.
std::unique_ptr<OperationDialog> openCommand(DialogFixture &fixture, int command) {
    auto dialog = makeCommand(fixture, command);
    dialog->show();
    return dialog;
}

// Values different from the emulated board's first ones in every field.
void changePosition(velk::emu::EmulatedBoard &board) {
    // With these values the altitude is 9876.5 m, the latitude 20 degrees South and 12.34 minutes,
    // and the longitude 12 degrees East and 56.78 minutes. Tests that expect changed fields rely
    // on them differing from the board's starting values.
    board.setAltitudeTenths(98765);
    board.setLatitude({200, 123400});
    board.setLongitude({12, 567800});
    board.setSatellites(3, 0);
}

// One row per position dialog.
void addDialogRows() {
    QTest::addColumn<int>("command");
    // The name labels the row in the test output, and the command is the key by which the body
    // finds the entry again.
    for (const auto &dialog : positionDialogs()) QTest::newRow(dialog.name) << dialog.command;
}

// The ways to close a dialog, as a data column, so that each is tried on every position dialog.
enum class Close { CancelButton, ReturnInField, Escape, CloseBox };

}  // namespace

// Needed for the enum to serve as a test data column, and placed outside the unnamed namespace as
// the macro requires.
Q_DECLARE_METATYPE(Close)

class PositionQueryTest : public QObject {
    Q_OBJECT

private slots:
    void failedOpeningShowsTheMessageAndEndsUnseen_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("fault");
        QTest::addColumn<int>("requests");
        // Two rows per dialog, eight in all. Model 0x9150 fails before a request is sent, so 0 are
        // expected; on 0x9070 the request goes out and is refused, so 1 is expected. Message and
        // result must be the same in both cases.
        for (const auto &dialog : positionDialogs()) {
            QTest::addRow("%s, 0x9150 has no receiver", dialog.name) << dialog.command << 0x9150 << false << 0;
            QTest::addRow("%s, 0x9070 busy", dialog.name) << dialog.command << 0x9070 << true << 1;
        }
    }
    void failedOpeningShowsTheMessageAndEndsUnseen() {
        QFETCH(int, command);
        QFETCH(int, model);
        QFETCH(bool, fault);
        QFETCH(int, requests);
        const PositionDialog &expected = positionDialog(command);
        auto fixture = DialogFixture::live(static_cast<uint16_t>(model));
        // Only the dialog's own request is made to fail, and before opening, because the query at
        // opening is the one under test.
        if (fault) fixture.board().failNext(1, velk::emu::Fault::Busy, expected.request);
        // Has to exist before the dialog is opened. It would also catch a dialog that appeared
        // briefly and was hidden again, which isVisible() afterwards cannot show.
        velkpanel::testing::ShowSpy<QDialog> spy;

        const auto dialog = openCommand(fixture, command);

        QCOMPARE(fixture.messages.texts(), QStringList{expected.failure});
        QCOMPARE(spy.shown, 0);
        QVERIFY(!dialog->isVisible());
        // The caller sees the failed opening as Rejected, the same result as for Escape.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(fixture.requestCount(expected.request), std::size_t(requests));
    }

    void failedRetrieveKeepsTheEarlierValues_data() { addDialogRows(); }
    void failedRetrieveKeepsTheEarlierValues() {
        QFETCH(int, command);
        const PositionDialog &expected = positionDialog(command);
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = openCommand(fixture, command);
        // Keeps the texts from the successful opening for comparison after the failure.
        const QStringList first = fieldTexts(*dialog, expected.fields);

        // The board must hold new values before the failing query. Otherwise unchanged fields
        // would prove nothing, since a successful query would show the same texts.
        changePosition(fixture.board());
        fixture.board().failNext(1, velk::emu::Fault::NotReady, expected.request);
        velkpanel::testing::click(*dialog, 1004);

        QCOMPARE(fixture.messages.texts(), QStringList{expected.failure});
        QCOMPARE(fieldTexts(*dialog, expected.fields), first);
        QVERIFY(dialog->isVisible());

        // The next Retrieve shows the board's new values.
        velkpanel::testing::click(*dialog, 1004);
        // Still the one message from the failure, so the successful query added none.
        QCOMPARE(fixture.messages.texts().size(), 1);
        QVERIFY(fieldTexts(*dialog, expected.fields) != first);
        // The opening, the failed Retrieve and the successful one make three.
        QCOMPARE(fixture.requestCount(expected.request), std::size_t(3));
    }

    // Just opened, the focus is on "Retrieve": Return presses it.
    void returnAtOpeningRetrievesAgain_data() { addDialogRows(); }
    void returnAtOpeningRetrievesAgain() {
        QFETCH(int, command);
        const PositionDialog &expected = positionDialog(command);
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = openCommand(fixture, command);
        QCOMPARE(dialog->focusWidget(), dialog->control(1004));

        changePosition(fixture.board());
        // Read after the board has changed, yet these are still the old texts, because the fields
        // are filled only by a query.
        const QStringList first = fieldTexts(*dialog, expected.fields);
        velkpanel::testing::pressReturn(*dialog, 1004);

        QVERIFY(dialog->isVisible());
        QCOMPARE(fixture.requestCount(expected.request), std::size_t(2));
        // The count shows that the board was asked again, and this shows that the answer reached
        // the fields.
        QVERIFY(fieldTexts(*dialog, expected.fields) != first);
    }

    void closesWithoutAskingTheBoard_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<Close>("close");
        QTest::addColumn<int>("result");
        for (const auto &dialog : positionDialogs()) {
            // Cancel and Return in a field give Accepted, while Escape and the close box give
            // Rejected, the same for all four dialogs.
            QTest::addRow("%s, Cancel", dialog.name) << dialog.command << Close::CancelButton << int(QDialog::Accepted);
            QTest::addRow("%s, Return in a field", dialog.name)
                << dialog.command << Close::ReturnInField << int(QDialog::Accepted);
            QTest::addRow("%s, Escape", dialog.name) << dialog.command << Close::Escape << int(QDialog::Rejected);
            QTest::addRow("%s, close box", dialog.name) << dialog.command << Close::CloseBox << int(QDialog::Rejected);
        }
    }
    void closesWithoutAskingTheBoard() {
        QFETCH(int, command);
        QFETCH(Close, close);
        QFETCH(int, result);
        const PositionDialog &expected = positionDialog(command);
        auto fixture = DialogFixture::live(0x9070);
        const auto dialog = openCommand(fixture, command);

        switch (close) {
        case Close::CancelButton: velkpanel::testing::click(*dialog, 1005); break;
        // Return is pressed in the first field of the entry, for latitude and longitude 1023.
        // There it closes the dialog, whereas on "Retrieve" it asks the board again.
        case Close::ReturnInField: velkpanel::testing::pressReturn(*dialog, expected.fields.front()); break;
        case Close::Escape: velkpanel::testing::pressEscape(*dialog); break;
        case Close::CloseBox: velkpanel::testing::closeBox(*dialog); break;
        }

        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), result);
        // The single request is the one from opening, so closing sent none.
        QCOMPARE(fixture.requestCount(expected.request), std::size_t(1));
        QVERIFY(fixture.messages.shown().isEmpty());
    }

    void fieldsAreReadOnlyAndNamedByTheirLabels_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("labels");  // of the fields, in order
        // The labels must follow the order of the fields in the table entry, since the two lists
        // are compared by position.
        QTest::newRow("altitude") << kCmdSatAltitude << "Retrieve Altitude" << QStringList{"Altitude"};
        QTest::newRow("latitude") << kCmdSatLatitude << "Retrieve Latitude" << QStringList{"Degrees", "Minutes"};
        QTest::newRow("longitude") << kCmdSatLongitude << "Retrieve Longitude" << QStringList{"Degrees", "Minutes"};
        QTest::newRow("satellites") << kCmdSatInfo << "Retrieve Satellite Information"
                                    << QStringList{"Satellites Tracked"};
    }
    void fieldsAreReadOnlyAndNamedByTheirLabels() {
        QFETCH(int, command);
        QFETCH(QString, caption);
        QFETCH(QStringList, labels);
        const PositionDialog &expected = positionDialog(command);
        // Demonstration mode is enough here, because only captions, labels and the read-only state
        // are checked and no values.
        auto fixture = DialogFixture::demo();
        const auto dialog = openCommand(fixture, command);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->controlText(1004), QStringLiteral("Retrieve"));
        QCOMPARE(dialog->controlText(1005), QStringLiteral("Cancel"));
        // A mismatch leaves the test here, so the loop never reads past the end of the shorter
        // list.
        QCOMPARE(expected.fields.size(), labels.size());
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const int id = expected.fields[i];
            // The fields are line edits that only show results, so the user must not be able to
            // type into them.
            QVERIFY(dialog->controlAs<QLineEdit>(id)->isReadOnly());
            velkpanel::testing::verifyNamedBy(*dialog, id, labels[i]);
        }
    }
};

QTEST_MAIN(PositionQueryTest)
#include "position_query_test.moc"
