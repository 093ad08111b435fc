// The dialog font made the application's default changes how nothing looks:
// dialogs and their controls, menus and message boxes (with and without an
// owner) keep the fonts they had. Its own process: it changes the
// application's fonts for good.
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

#include "dialogkit/dialog_units.h"
#include "sample_dialog.h"

using namespace dialogkit;

namespace {

// The font a widget is shown in: class fonts apply when it is polished.
QString shownFont(QWidget *widget) {
    widget->ensurePolished();
    return widget->font().toString();
}

// The font each kind of window and control is shown in, by name.
QMap<QString, QString> fontsInUse() {
    QMap<QString, QString> fonts;
    sample::SampleDialog dialog;
    fonts["dialog"] = shownFont(&dialog);
    fonts["edit"] = shownFont(dialog.controlAs<QLineEdit>(1000));
    fonts["button"] = shownFont(dialog.controlAs<QPushButton>(1004));
    QMessageBox ownerless(QMessageBox::NoIcon, "caption", "text");
    fonts["message box"] = shownFont(&ownerless);
    QMessageBox owned(QMessageBox::Warning, "caption", "text", QMessageBox::Ok, &dialog);
    fonts["owned message box"] = shownFont(&owned);
    fonts["owned message box's button"] = shownFont(owned.button(QMessageBox::Ok));
    QMenu menu;
    fonts["menu"] = shownFont(&menu);
    QMenu dialogsMenu(&dialog);
    fonts["dialog's menu"] = shownFont(&dialogsMenu);
    auto *bar = new QMenuBar(&dialog);
    fonts["menu bar"] = shownFont(bar);
    fonts["menu bar's menu"] = shownFont(bar->addMenu("&File"));
    fonts["tool tip"] = QToolTip::font().toString();
    return fonts;
}

}  // namespace

class DefaultFontTest : public QObject {
    Q_OBJECT

private slots:
    void theDialogFontBecomesTheDefaultAndNothingLooksDifferent() {
        const QFont desktop = QApplication::font();
        // Otherwise the test would prove nothing.
        QVERIFY2(desktop != dialogFont(), qPrintable(desktop.toString()));
        const QMap<QString, QString> before = fontsInUse();

        makeDialogFontTheDefault();

        QCOMPARE(QApplication::font(), dialogFont());
        const QMap<QString, QString> after = fontsInUse();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(),
                     qPrintable(it.key() + ": " + it.value() + " became " + after.value(it.key())));
        QCOMPARE(before["message box"], desktop.toString());
        QCOMPARE(before["dialog"], dialogFont().toString());
    }
};

QTEST_MAIN(DefaultFontTest)
#include "default_font_test.moc"
