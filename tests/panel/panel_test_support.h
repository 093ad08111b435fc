// Small helpers the panel tests share.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QtTest>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "emulated_board.h"

namespace velkpanel::testing {

// Types name over the whole field, as a user who selected its text would.
inline void typeOver(QLineEdit *edit, const QString &name) {
    edit->setFocus();
    edit->selectAll();
    if (name.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : name) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
        } else {
            // Keys beyond ASCII, as a keyboard layout or input method gives them.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
}

// Counts the times windows of type Window are shown.
template <class Window>
class ShowSpy : public QObject {
public:
    ShowSpy() { qApp->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && dynamic_cast<Window *>(watched) != nullptr) ++shown;
        return QObject::eventFilter(watched, event);
    }
};

inline QAction *menuAction(QWidget *window, int id) { return window->findChild<QAction *>(QString::number(id)); }

}  // namespace velkpanel::testing
