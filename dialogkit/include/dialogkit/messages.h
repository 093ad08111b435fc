// Every message box of the programs goes through Messages, so a test swaps in
// a RecordingMessages and runs dialogs headless with no box to dismiss.
//
// Two forms are in use: the programs' own messages (an OK button, no icon)
// and the validation messages of the field exchange (an OK button and an
// exclamation icon); both are captioned with the program's name unless a
// caption is given. A box is owned by the window that reports it.
#pragma once

#include <QString>

class QWidget;

namespace dialogkit {

enum class MessageKind {
    Plain,        // OK button, no icon
    Exclamation,  // OK button, exclamation icon
};

class Messages {
public:
    explicit Messages(QString programName);
    virtual ~Messages() = default;
    Messages(const Messages &) = delete;
    Messages &operator=(const Messages &) = delete;

    const QString &programName() const { return programName_; }

    // The program's own message, captioned with the program's name.
    void report(QWidget *owner, const QString &text) { show(owner, MessageKind::Plain, programName_, text); }
    // A field that does not read, or is out of range.
    void validation(QWidget *owner, const QString &text) { show(owner, MessageKind::Exclamation, programName_, text); }

    // Shows one box and returns when the user has dismissed it.
    virtual void show(QWidget *owner, MessageKind kind, const QString &caption, const QString &text) = 0;

private:
    QString programName_;
};

// Real message boxes.
class BoxMessages final : public Messages {
public:
    using Messages::Messages;
    void show(QWidget *owner, MessageKind kind, const QString &caption, const QString &text) override;
};

}  // namespace dialogkit
