// Dialogs built from templates, driven headless through their controls.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "dialogkit/dialog_units.h"
#include "dialogkit/recording_messages.h"
#include "sample_dialog.h"

using namespace dialogkit;
using sample::SampleDialog;

// Drives a SampleDialog, built from a template of numbered controls, through key presses, clicks,
// commands and closing, and checks what it then shows, stores and records. Each test builds its
// own dialog, so no state passes from one to the next. Showing the dialog runs its initialisation,
// which fills the fields and places the focus; tests therefore set up hooks and disabled controls
// before show() and type or select after it. Where messages matter, a RecordingMessages declared
// ahead of the dialog, and so outliving it, collects them in place of boxes on screen. QList<int>
// is declared as a metatype for the commands column of returnKey_data.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// A widget without an accessible interface gives an empty name, so the comparison fails with a
// readable difference instead of a null dereference.
QString accessibleName(QWidget *widget) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

// Callers use the result unchecked, so the id must be that of a button; QAbstractButton is the
// common base of push, radio and check buttons.
QAbstractButton *button(const Dialog &dialog, int id) { return dialog.controlAs<QAbstractButton>(id); }

}  // namespace

// Qt Test runs the private slots as tests in the order of their declaration. A slot whose name
// ends in _data is not a test itself: it fills the rows, and the slot of the same name without the
// suffix runs once for each row.
class DialogTest : public QObject {
    Q_OBJECT

private slots:
    void controlsAreFoundByIdAndNamedByTheirLabels() {
        SampleDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Sample Settings"));
        for (int id : {1000, 1003, 1002, 1006, 1027, 1028, 1017, 1004, 1005}) {
            // QVERIFY2 leaves the test on failure, so the next line does not dereference a null
            // control.
            QVERIFY2(dialog.control(id) != nullptr, qPrintable(QString::number(id)));
            QCOMPARE(dialog.control(id)->objectName(), QString::number(id));
        }
        // An id that the template does not have gives null.
        QCOMPARE(dialog.control(4242), nullptr);
        QVERIFY(dialog.controlAs<QLineEdit>(1002)->isReadOnly());
        QVERIFY(!dialog.controlAs<QLineEdit>(1000)->isReadOnly());

        // An edit field or list has no caption of its own, so its name has to be the text of its
        // label, without the ampersand that marks the mnemonic.
        QCOMPARE(accessibleName(dialog.control(1000)), QStringLiteral("Days"));
        QCOMPARE(accessibleName(dialog.control(1003)), QStringLiteral("Hours"));
        QCOMPARE(accessibleName(dialog.control(1002)), QStringLiteral("Seconds"));  // "&Seconds"
        QCOMPARE(accessibleName(dialog.control(1006)), QStringLiteral("Mode"));
        QCOMPARE(dialog.buddyLabel(1003)->buddy(), dialog.control(1003));
        QCOMPARE(accessibleName(dialog.control(1004)), QStringLiteral("Set"));
    }

    void dialogUnitsScaleWithTheFont_data() {
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("pixelsX");
        QTest::addColumn<int>("pixelsY");
        // Base units 6 x 13: x * 6 / 4 and y * 13 / 8, rounded.
        QTest::newRow("zero") << 0 << 0 << 0;
        // 4 * 13 / 8 is 6.5, which rounds up to 7.
        QTest::newRow("one base unit") << 4 << 6 << 7;
        QTest::newRow("edit height") << 14 << 21 << 23;
        // 45 * 6 / 4 is 67.5 and becomes 68, while 45 * 13 / 8 is 73.125 and becomes 73.
        QTest::newRow("rounds halves up") << 45 << 68 << 73;
        QTest::newRow("label height") << 8 << 12 << 13;
    }
    void dialogUnitsScaleWithTheFont() {
        QFETCH(int, units);
        QFETCH(int, pixelsX);
        QFETCH(int, pixelsY);
        // Base units given by hand keep the expected pixels independent of the fonts installed.
        const DialogUnits base{6, 13};
        QCOMPARE(base.toPixelsX(units), pixelsX);
        QCOMPARE(base.toPixelsY(units), pixelsY);
    }

    void layoutFollowsTheTemplateInDialogUnits() {
        SampleDialog dialog;
        // The expected geometry is computed from the dialog's real font, so the test holds for
        // whichever font the platform supplies.
        const DialogUnits units = dialogUnitsFor(dialog.font());
        // With base units of zero the sizes below would all be zero and would compare equal
        // without proving anything.
        QVERIFY(units.baseWidth > 0 && units.baseHeight > units.baseWidth);
        dialog.show();
        QCOMPARE(dialog.size(), QSize(units.toPixelsX(200), units.toPixelsY(130)));
        QCOMPARE(dialog.control(1004)->geometry(), units.toPixels(40, 105, 50, 14));
        QCOMPARE(dialog.control(1000)->geometry(), units.toPixels(45, 20, 45, 14));
        // A drop-down list is one line high, whatever the template says of its list.
        QCOMPARE(dialog.control(1006)->geometry(), units.toPixels(135, 40, 50, 14));
    }

    void initialisationShowsTheFieldsBeforeTheDialogIsSeen() {
        SampleDialog dialog;
        // Building the dialog creates the controls but does not fill them; that waits for show().
        QCOMPARE(dialog.controlText(1000), QString());
        dialog.show();
        QCOMPARE(dialog.inits, 1);
        QCOMPARE(dialog.controlText(1000), QStringLiteral("45"));
        QCOMPARE(dialog.controlText(1003), QStringLiteral("13"));
        QCOMPARE(dialog.controlText(1002), QStringLiteral("5.25"));
        QVERIFY(dialog.isChecked(1017));
        // The text of a drop-down list is that of its selected item, so the initialisation has
        // also made a selection.
        QCOMPARE(dialog.controlText(1006), QStringLiteral("Freewheel"));
        // Each run initialises again.
        dialog.hide();
        dialog.show();
        QCOMPARE(dialog.inits, 2);
    }

    void initialFocus_data() {
        // A 0 in either of the first two columns means that the row leaves that step out.
        QTest::addColumn<int>("disabledId");
        QTest::addColumn<int>("focusedByHook");
        QTest::addColumn<int>("expectedFocus");
        QTest::newRow("first tab stop") << 0 << 0 << 1000;
        QTest::newRow("skips a disabled control") << 1000 << 0 << 1003;
        QTest::newRow("set by the initialisation") << 0 << 1005 << 1005;
    }
    void initialFocus() {
        QFETCH(int, disabledId);
        QFETCH(int, focusedByHook);
        QFETCH(int, expectedFocus);
        SampleDialog dialog;
        if (disabledId != 0) dialog.enableControl(disabledId, false);
        if (focusedByHook != 0) dialog.focusInInit = focusedByHook;
        dialog.show();
        // QWidget::focusWidget() reports the child that last took the focus within the dialog,
        // which works without an active window.
        QCOMPARE(dialog.focusWidget(), dialog.control(expectedFocus));
    }

    void dialogEndedByItsInitialisationIsNeverShown() {
        RecordingMessages messages(QStringLiteral("Velkpanel"));
        SampleDialog dialog;
        dialog.setMessages(&messages);
        dialog.endInInit = true;
        // Nothing here would close a dialog that did open, so exec() returns only because the
        // initialisation has already ended it.
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(messages.shown(), (QList<RecordedMessage>{{MessageKind::Plain, QStringLiteral("Velkpanel"),
                                                            QStringLiteral("Could not do it!!"), &dialog}}));
    }

    void okPathAcceptsWhenEveryFieldReads() {
        RecordingMessages messages;
        SampleDialog dialog;
        dialog.setMessages(&messages);
        dialog.show();
        dialog.setControlText(1000, QStringLiteral("366"));
        dialog.setChecked(1017, false);
        // The fields not touched above still hold what the initialisation wrote, and they too have
        // to read for OK to accept.
        dialog.sendCommand(kIdOk);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.days, 366);
        QCOMPARE(dialog.enabled, 0);
        QVERIFY(messages.shown().isEmpty());
    }

    void readFailureShowsTheMessageAndSelectsTheField() {
        RecordingMessages messages(QStringLiteral("Velkpanel"));
        SampleDialog dialog;
        dialog.setMessages(&messages);
        dialog.show();
        dialog.focusControl(1000);
        QTest::keyClicks(dialog.control(1000), QStringLiteral("7"));  // replaces the selected text
        dialog.focusControl(1003);
        QTest::keyClicks(dialog.control(1003), QStringLiteral("ab"));
        // The focus is moved to a button first, so that finding it on 1003 afterwards shows that
        // the failed read put it there.
        dialog.focusControl(1005);

        dialog.sendCommand(kIdOk);

        QCOMPARE(messages.shown(),
                 (QList<RecordedMessage>{{MessageKind::Exclamation, QStringLiteral("Velkpanel"),
                                          QStringLiteral("Please enter an integer between 0 and 255."), &dialog}}));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), dialog.control(1003));
        QCOMPARE(dialog.controlAs<QLineEdit>(1003)->selectedText(), QStringLiteral("ab"));
        QCOMPARE(dialog.days, 7);    // read before the failure
        QCOMPARE(dialog.hours, 13);  // did not read
    }

    // The expected commands tell who got the key: none when the hook takes it, otherwise the
    // focused button, then the default button, then OK. The rows that end in OK are the ones that
    // close the dialog, since its fields read.
    void returnKey_data() {
        QTest::addColumn<bool>("defaultButton");
        QTest::addColumn<int>("focused");
        QTest::addColumn<bool>("hookTakesIt");
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<bool>("stillOpen");
        QTest::newRow("hook takes it") << false << 1005 << true << QList<int>{} << true;
        QTest::newRow("presses the focused button") << false << 1005 << false << QList<int>{1005} << true;
        QTest::newRow("in a field gives OK") << false << 1000 << false << QList<int>{kIdOk} << false;
        QTest::newRow("on a check box gives OK") << false << 1017 << false << QList<int>{kIdOk} << false;
        QTest::newRow("in a field gives the default button") << true << 1000 << false << QList<int>{1004} << true;
        QTest::newRow("focused button before default") << true << 1005 << false << QList<int>{1005} << true;
    }
    void returnKey() {
        QFETCH(bool, defaultButton);
        QFETCH(int, focused);
        QFETCH(bool, hookTakesIt);
        QFETCH(QList<int>, commands);
        QFETCH(bool, stillOpen);
        // The flag goes into a local template before the dialog is built from it.
        DialogTemplate withDefault = sample::sampleTemplate();
        if (defaultButton) {
            for (auto &control : withDefault.controls)
                if (control.id == 1004) control.flags |= kDefaultButton;
        }
        RecordingMessages messages;
        SampleDialog dialog(withDefault);
        dialog.setMessages(&messages);
        dialog.takeReturn = hookTakesIt;
        dialog.show();
        // show() places the initial focus itself, so the row's own choice is made after it.
        dialog.focusControl(focused);

        QTest::keyClick(dialog.control(focused), Qt::Key_Return);

        // The count is 1 in every row: the hook is asked even when a button or OK then gets the
        // key.
        QCOMPARE(dialog.returnPresses, 1);
        QCOMPARE(dialog.commands, commands);
        QCOMPARE(dialog.isVisible(), stillOpen);
    }

    void escapeCancelsWithoutReading() {
        RecordingMessages messages;
        SampleDialog dialog;
        dialog.setMessages(&messages);
        dialog.show();
        // This text does not read as an integer, so an attempt to read the fields would show a
        // message; none recorded and days still 45 mean that nothing was read.
        dialog.setControlText(1000, QStringLiteral("nonsense"));
        QTest::keyClick(dialog.control(1000), Qt::Key_Escape);
        QCOMPARE(dialog.commands, QList<int>{kIdCancel});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.days, 45);
        QVERIFY(messages.shown().isEmpty());
    }

    void systemCloseGoesThroughItsHook_data() {
        QTest::addColumn<bool>("keepOpen");
        QTest::newRow("default cancels") << false;
        QTest::newRow("hook keeps the dialog") << true;
    }
    void systemCloseGoesThroughItsHook() {
        QFETCH(bool, keepOpen);
        SampleDialog dialog;
        dialog.keepOpenOnSystemClose = keepOpen;
        dialog.show();
        dialog.setControlText(1000, QStringLiteral("nonsense"));
        // QWidget::close() sends the same close event as the close button of the window frame.
        dialog.close();
        QCOMPARE(dialog.systemCloses, 1);
        QCOMPARE(dialog.isVisible(), keepOpen);
        if (!keepOpen) QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.days, 45);
    }

    void radioButtonsAreExclusiveWithinTheirGroup() {
        SampleDialog dialog;
        dialog.show();
        // The button of the other group is checked first, so that the two clicks after it would
        // clear it if the groups were joined.
        button(dialog, 1040)->click();
        button(dialog, 1027)->click();
        button(dialog, 1028)->click();
        QVERIFY(!dialog.isChecked(1027));
        QVERIFY(dialog.isChecked(1028));
        QVERIFY(dialog.isChecked(1040));  // another group
        QCOMPARE(dialog.commands, (QList<int>{1040, 1027, 1028}));
        // TabFocus is a single bit of the policy: the check says that Tab skips 1027 and leaves
        // open whether a click can focus it.
        QVERIFY(!(dialog.control(1027)->focusPolicy() & Qt::TabFocus));

        // Checking 1027 from code clears 1028, which lies within the range 1027 to 1034.
        dialog.checkRadioButton(1027, 1034, 1027);
        QVERIFY(dialog.isChecked(1027));
        QVERIFY(!dialog.isChecked(1028));
        // Qt does not let the checked button of an exclusive group be unchecked this way, so the
        // dialog has to provide for a group with nothing checked.
        dialog.setChecked(1027, false);
        QVERIFY(!dialog.isChecked(1027) && !dialog.isChecked(1028));
    }

    void dropDownListsAreSortedAndReadAsIndexes() {
        SampleDialog dialog;
        auto *list = dialog.controlAs<QComboBox>(1006);
        QCOMPARE(list->count(), 3);
        // The order ignores case: by character code "hold" would come after "Synchronize".
        QCOMPARE(list->itemText(0), QStringLiteral("Freewheel"));
        QCOMPARE(list->itemText(1), QStringLiteral("hold"));
        QCOMPARE(list->itemText(2), QStringLiteral("Synchronize"));
        QCOMPARE(dialog.selectedIndex(1006), -1);  // nothing until selected

        dialog.show();
        // Indexes count positions in the sorted list, so 2 is "Synchronize". The selection follows
        // show(), whose initialisation makes its own.
        dialog.setSelectedIndex(1006, 2);
        QVERIFY(dialog.readFields());
        QCOMPARE(dialog.mode, 2);
        // An index past the three items clears the selection instead of keeping the former one.
        dialog.setSelectedIndex(1006, 7);
        QCOMPARE(dialog.selectedIndex(1006), -1);
    }
};

// Generates main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
