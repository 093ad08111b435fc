// A Messages for tests: records each box and returns at once, as if the user
// had pressed OK straight away.
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "dialogkit/messages.h"

namespace dialogkit {

struct RecordedMessage {
    MessageKind kind;
    QString caption;
    QString text;
    QWidget *owner;

    friend bool operator==(const RecordedMessage &, const RecordedMessage &) = default;
};

class RecordingMessages final : public Messages {
public:
    explicit RecordingMessages(QString programName = QStringLiteral("Test"));

    void show(QWidget *owner, MessageKind kind, const QString &caption, const QString &text) override;

    const QList<RecordedMessage> &shown() const { return shown_; }
    // The texts of the boxes shown so far, in order.
    QStringList texts() const;
    void clear() { shown_.clear(); }

    // Called while a box is "open", to look at the dialog at that moment.
    void onShow(std::function<void(const RecordedMessage &)> callback) { onShow_ = std::move(callback); }

private:
    QList<RecordedMessage> shown_;
    std::function<void(const RecordedMessage &)> onShow_;
};

}  // namespace dialogkit
