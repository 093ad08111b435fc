/*
 * Shows a message as a modal box with one OK button and blocks until it is closed; the Exclamation
 * kind gets the warning icon.
 */
#include "dialogkit/messages.h"

#include <QMessageBox>
#include <utility>

namespace dialogkit {

Messages::Messages(QString programName) : programName_(std::move(programName)) {}

void BoxMessages::show(QWidget *owner, MessageKind kind, const QString &caption, const QString &text) {
    QMessageBox box(kind == MessageKind::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace dialogkit
