/*
 * Keeps messages in a list, in the order shown, instead of opening boxes, so show() does not wait
 * for a user.
 */
#include "dialogkit/recording_messages.h"

#include <QStringList>
#include <utility>

namespace dialogkit {

RecordingMessages::RecordingMessages(QString programName) : Messages(std::move(programName)) {}

void RecordingMessages::show(QWidget *owner, MessageKind kind, const QString &caption, const QString &text) {
    // Stored before the callback runs, so the callback already finds it in the list.
    shown_.append(RecordedMessage{kind, caption, text, owner});
    if (onShow_) onShow_(shown_.back());
}

QStringList RecordingMessages::texts() const {
    QStringList result;
    for (const auto &message : shown_) result.append(message.text);
    return result;
}

}  // namespace dialogkit
