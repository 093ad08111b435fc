// The board selection dialog, driven through its controls.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "main_window.h"
#include "panel_test_support.h"
#include "select_board_dialog.h"
#include "select_board_testing.h"

using namespace velkpanel;
using velkpanel::testing::typeOver;

namespace {

// One thing a user does in the dialog.
struct Step {
    // Type rows in the tables pass 0 as the id: id is read for Click alone and text for Type
    // alone, and the other kinds need neither.
    enum Kind { Click, Type, OkButton, Enter, Escape, Close } kind;
    int id = 0;
    QString text = {};
};

}  // namespace

// The test tables carry step lists as a column, and QTest stores and fetches columns through Qt's
// meta-type system. The macro specialises a Qt template, so it has to stand outside the namespace
// above.
Q_DECLARE_METATYPE(QList<Step>)

class SelectBoardTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithPciChosenAndTheNameReadyToTypeOver() {
        CVelkSelectBoard dialog;
        // The name is still empty here and is checked again after show(), so the default has to
        // come from showing the dialog, not from constructing it.
        QCOMPARE(dialog.deviceName, std::string());
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Timing Board"));
        QCOMPARE(dialog.deviceName, std::string("VELKpci0"));
        QVERIFY(dialog.isChecked(1027));
        for (int id : {1028, 1029, 1034}) QVERIFY(!dialog.isChecked(id));
        auto *edit = dialog.controlAs<QLineEdit>(1031);
        QCOMPARE(edit->text(), QStringLiteral("VELKpci0"));
        QCOMPARE(dialog.focusWidget(), edit);
        // With the whole name selected, the first key typed replaces it instead of adding to it.
        QCOMPARE(edit->selectedText(), QStringLiteral("VELKpci0"));
        // The radio buttons are not reached by Tab; "OK" is not the default button.
        for (int id : {1027, 1028, 1029, 1034}) QVERIFY(!(dialog.control(id)->focusPolicy() & Qt::TabFocus));
        // Enter in the field still has to accept the name, which the "Enter unchanged" row of
        // theNameComingOut covers.
        QVERIFY(!dialog.controlAs<QPushButton>(1004)->isDefault());
        QCOMPARE(dialog.buddyLabel(1031)->text(), QStringLiteral("Device Name:"));
    }

    // PCI is already checked when the dialog opens, so its row also proves that clicking a checked
    // radio writes the name again.
    void radioButtonsPutTheirNameOverWhateverWasTyped_data() {
        QTest::addColumn<int>("radio");
        QTest::addColumn<QString>("name");
        QTest::newRow("PCI") << 1027 << "VELKpci0";
        QTest::newRow("cPCI/PMC") << 1028 << "VELKcpci0";
        QTest::newRow("PC-104") << 1029 << "VELKisa0";
        QTest::newRow("DEMO") << 1034 << "DEMO";
    }
    void radioButtonsPutTheirNameOverWhateverWasTyped() {
        QFETCH(int, radio);
        QFETCH(QString, name);
        CVelkSelectBoard dialog;
        dialog.show();
        // Typing first makes the field differ from every expected name. Without it the PCI row
        // would pass on the opening text even if the click did nothing.
        typeOver(dialog.controlAs<QLineEdit>(1031), QStringLiteral("typed"));
        QTest::mouseClick(dialog.controlAs<QAbstractButton>(radio), Qt::LeftButton);
        QCOMPARE(dialog.controlText(1031), name);
        QCOMPARE(dialog.deviceName, name.toStdString());
        QVERIFY(dialog.isChecked(radio));
        for (int other : {1027, 1028, 1029, 1034})
            if (other != radio) QVERIFY(!dialog.isChecked(other));
        // Choosing a radio must not end the dialog; that takes a button or a key.
        QVERIFY(dialog.isVisible());
    }

    // However the checked radio changes, the field follows it, and only a
    // change (or a click) does: typing leaves the radios alone.
    void radiosCheckedWithoutTheMouseFillTheFieldToo_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("arrow key") << "arrow";
        QTest::newRow("accessibility action") << "accessible";
        QTest::newRow("checked by a program") << "program";
    }
    void radiosCheckedWithoutTheMouseFillTheFieldToo() {
        QFETCH(QString, how);
        CVelkSelectBoard dialog;
        dialog.show();
        auto *demo = dialog.controlAs<QAbstractButton>(1034);
        auto *cpci = dialog.controlAs<QAbstractButton>(1028);
        if (how == "arrow") {
            // From cPCI/PMC, the arrow moves the check along the group (keys
            // reach the focused radio of the active window).
            QApplication::setActiveWindow(&dialog);
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QTest::mouseClick(cpci, Qt::LeftButton);
            // The typed text replaces the name the click has just written, so whatever name is
            // found later must come from the arrow key.
            typeOver(dialog.controlAs<QLineEdit>(1031), QStringLiteral("typed"));
            cpci->setFocus();
            QTest::keyClick(cpci, Qt::Key_Right);
            // Which neighbour receives the check is left open: the loop looks for whichever other
            // radio is now checked, and the test fails if there is none.
            QVERIFY(!cpci->isChecked());
            QAbstractButton *now = nullptr;
            for (int id : {1027, 1029, 1034})
                if (dialog.isChecked(id)) now = dialog.controlAs<QAbstractButton>(id);
            QVERIFY(now != nullptr);
            // A radio's object name is its numeric id in text form, so converting it back gives
            // the id from which radioDeviceName yields the expected name.
            QCOMPARE(dialog.controlText(1031),
                     QString::fromUtf8(CVelkSelectBoard::radioDeviceName(now->objectName().toInt())));
            // The checks further down expect the DEMO radio, which the arrow need not have
            // reached.
            return;
        }
        typeOver(dialog.controlAs<QLineEdit>(1031), QStringLiteral("VELKpci0"));
        if (how == "accessible") {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(demo);
            QVERIFY(accessible != nullptr && accessible->actionInterface() != nullptr);
            const QStringList actions = accessible->actionInterface()->actionNames();
            // Toggling is preferred where the radio offers it, and pressing is the fallback;
            // either one must end with the radio checked.
            const QString action = actions.contains(QAccessibleActionInterface::toggleAction())
                                       ? QAccessibleActionInterface::toggleAction()
                                       : QAccessibleActionInterface::pressAction();
            accessible->actionInterface()->doAction(action);
        } else {
            demo->setChecked(true);
        }
        QVERIFY(demo->isChecked());
        QCOMPARE(dialog.controlText(1031), QStringLiteral("DEMO"));
        QCOMPARE(dialog.deviceName, std::string("DEMO"));

        // Typing afterwards changes neither the radio nor the name kept.
        typeOver(dialog.controlAs<QLineEdit>(1031), QStringLiteral("other"));
        QVERIFY(demo->isChecked());
        // The field now reads "other" while deviceName stays at "DEMO", because typed text is not
        // taken over until the dialog is accepted.
        QCOMPARE(dialog.deviceName, std::string("DEMO"));
    }

    // The rows pin down three ways out. OK and Enter take the text of the field, Esc keeps the
    // name last set by a radio or by opening, and Close empties the name whatever was chosen
    // before.
    void theNameComingOut_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QString>("name");
        using S = Step;
        QTest::newRow("OK unchanged") << QList<Step>{{S::OkButton}} << "VELKpci0";
        QTest::newRow("Enter unchanged") << QList<Step>{{S::Enter}} << "VELKpci0";
        QTest::newRow("PC-104 then OK") << QList<Step>{{S::Click, 1029}, {S::OkButton}} << "VELKisa0";
        QTest::newRow("cPCI/PMC then edited")
            << QList<Step>{{S::Click, 1028}, {S::Type, 0, "VELKcpci7"}, {S::OkButton}} << "VELKcpci7";
        QTest::newRow("typed then Enter") << QList<Step>{{S::Type, 0, "velkpci3"}, {S::Enter}} << "velkpci3";
        QTest::newRow("typed then Esc") << QList<Step>{{S::Type, 0, "other"}, {S::Escape}} << "VELKpci0";
        // Clicking 1028 sets the name to VELKcpci0, "other" changes just the field, and Esc drops
        // the field's text, so VELKcpci0 comes out.
        QTest::newRow("cPCI/PMC, typed, Esc")
            << QList<Step>{{S::Click, 1028}, {S::Type, 0, "other"}, {S::Escape}} << "VELKcpci0";
        QTest::newRow("Close") << QList<Step>{{S::Close}} << "";
        QTest::newRow("DEMO, typed, Close") << QList<Step>{{S::Click, 1034}, {S::Type, 0, "x"}, {S::Close}} << "";
        QTest::newRow("typed DEMO without its radio") << QList<Step>{{S::Type, 0, "DEMO"}, {S::OkButton}} << "DEMO";
        QTest::newRow("DEMO radio then another name")
            << QList<Step>{{S::Click, 1034}, {S::Type, 0, "VELKpci1"}, {S::OkButton}} << "VELKpci1";
        // Accepting an empty field gives the same empty deviceName as Close, so the name alone
        // does not tell the two apart.
        QTest::newRow("emptied field") << QList<Step>{{S::Type, 0, ""}, {S::OkButton}} << "";
        QTest::newRow("no trimming, no case change") << QList<Step>{{S::Type, 0, " demo "}, {S::OkButton}} << " demo ";
    }
    void theNameComingOut() {
        QFETCH(QList<Step>, steps);
        QFETCH(QString, name);
        CVelkSelectBoard dialog;
        dialog.show();
        auto *edit = dialog.controlAs<QLineEdit>(1031);
        for (const Step &step : steps) {
            switch (step.kind) {
            case Step::Click: QTest::mouseClick(dialog.controlAs<QAbstractButton>(step.id), Qt::LeftButton); break;
            case Step::Type: typeOver(edit, step.text); break;
            case Step::OkButton: QTest::mouseClick(dialog.controlAs<QAbstractButton>(1004), Qt::LeftButton); break;
            // Both keys are sent to the field, where the focus is on opening, and have to end the
            // dialog from there.
            case Step::Enter: QTest::keyClick(edit, Qt::Key_Return); break;
            case Step::Escape: QTest::keyClick(edit, Qt::Key_Escape); break;
            case Step::Close: dialog.close(); break;
            }
        }
        // Every row must therefore finish with a step that closes the dialog.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(QString::fromStdString(dialog.deviceName), name);
    }

    // The limit counts UTF-8 bytes, not characters: twelve accented letters need 24 bytes, nine
    // take 18, and a tenth would make 20.
    void theFieldHoldsAtMost19Bytes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("19 characters") << "VELKpci0123456789ab"
                                       << "VELKpci0123456789ab";
        QTest::newRow("25 characters") << "VELKpci0123456789abcdefgh"
                                       << "VELKpci0123456789ab";
        // Two bytes each in UTF-8: nine fit.
        QTest::newRow("accented") << QString(12, QChar(0x00E9)) << QString(9, QChar(0x00E9));
    }
    void theFieldHoldsAtMost19Bytes() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        CVelkSelectBoard dialog;
        dialog.show();
        typeOver(dialog.controlAs<QLineEdit>(1031), typed);
        QCOMPARE(dialog.controlText(1031), kept);
        // Pasting is held to the same limit.
        auto *edit = dialog.controlAs<QLineEdit>(1031);
        // insert() puts the text in at once instead of key by key. Selecting everything first
        // makes it replace the old text, so the limit is tested against the full new string.
        edit->selectAll();
        edit->insert(typed);
        // The size is taken after conversion to UTF-8, since QString counts UTF-16 units and would
        // report nine for nine accented letters that fill 18 bytes.
        QVERIFY(edit->text().toUtf8().size() <= kDeviceNameMax);
        QTest::mouseClick(dialog.controlAs<QAbstractButton>(1004), Qt::LeftButton);
        QVERIFY(dialog.deviceName.size() <= std::size_t(kDeviceNameMax));
    }

    void theNameBufferNeverOverflows_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("copied");
        QTest::newRow("short") << QByteArray("VELKpci0") << QByteArray("VELKpci0");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("19 bytes") << QByteArray(19, 'a') << QByteArray(19, 'a');
        // Nineteen bytes go through whole; from the twentieth on the name is cut, which keeps room
        // for the terminating zero.
        QTest::newRow("20 bytes") << QByteArray(20, 'a') << QByteArray(19, 'a');
        QTest::newRow("80 bytes") << QByteArray(80, 'b') << QByteArray(19, 'b');
        // A character that would straddle the end is left out whole.
        QTest::newRow("split character") << QByteArray(18, 'c') + "\xC3\xA9" << QByteArray(18, 'c');
        // Here 17 + 2 bytes make exactly 19 and the character stays. In the row above, 18 + 2 make
        // 20, and keeping its first byte alone would leave invalid UTF-8.
        QTest::newRow("fitting character") << QByteArray(17, 'c') + "\xC3\xA9" << QByteArray(17, 'c') + "\xC3\xA9";
    }
    void theNameBufferNeverOverflows() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, copied);
        const DeviceNameBuffer buffer = deviceNameBuffer(name.toStdString());
        // This check comes first because the next line reads the buffer as a C string: a zero in
        // the last place guarantees that the read stops inside it. A failed QCOMPARE returns
        // before that read.
        QCOMPARE(buffer.back(), '\0');
        QCOMPARE(QByteArray(buffer.data()), copied);
    }
};

// Supplies main() with the application object that widgets need. The class has Q_OBJECT inside a
// .cpp file, so its moc output is included below.
QTEST_MAIN(SelectBoardTest)
#include "select_board_test.moc"
