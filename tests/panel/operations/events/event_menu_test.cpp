// The event group's menu commands: each opens its dialog with the hand-over
// set.
#include <QtTest>

#include "dialog_fixture.h"
#include "event_dialogs.h"
#include "panel_ids.h"

using namespace velkpanel;
using namespace velkpanel::testing;

// Makes the dialog for each event command through a registry and checks that it is the right one
// and that it received the hand-over. A row names a command, a template id and a caption; the test
// fills a new registry with addEventDialogs, makes the row's dialog and compares the two. The null
// check has to come before the other checks, which all use the dialog.
class EventMenuTest : public QObject {
    Q_OBJECT

private slots:
    void eachCommandOpensItsDialog_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("dialogId");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Heartbeat > Set") << kCmdHeartbeatSet << 132 << "Set Heartbeat";
        QTest::newRow("Heartbeat > Check for Interrupt") << kCmdHeartbeatCheck << 148 << "Get Heartbeat Event";
        QTest::newRow("Match > Check For Match") << kCmdMatchCheck << 135 << "Check For Match Time";
        QTest::newRow("Match > Set Match Time") << kCmdMatchSet << 133 << "Set Match Time";
        QTest::newRow("Events > Simulate Time Tag") << kCmdEventSimulate << 139 << "Simulate Time Tag Event";
        QTest::newRow("Events > Check For Event") << kCmdEventCheck << 138 << "Get Time Tag Event";
    }
    void eachCommandOpensItsDialog() {
        QFETCH(int, command);
        QFETCH(int, dialogId);
        QFETCH(QString, caption);
        auto fixture = DialogFixture::demo();
        OperationRegistry registry;
        addEventDialogs(registry);
        const Handover handover{fixture.session().board().get(), true, &fixture.session()};
        const auto dialog = registry.make(command, handover);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->templateId(), dialogId);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->board, fixture.session().board().get());
        QVERIFY(dialog->demoMode);
        // Six is the number of rows in the table above, so a command added to the group fails here
        // until it has a row and this count is raised.
        QCOMPARE(registry.commandIds().size(), std::size_t(6));
    }
};

QTEST_MAIN(EventMenuTest)
#include "event_menu_test.moc"
