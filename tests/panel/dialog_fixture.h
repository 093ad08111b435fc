// One operation dialog under test, run as the main window runs it: a board
// of a chosen model served by the in-process emulator (or demonstration
// mode), a host clock the test sets, demonstration pauses that return at
// once and are recorded, and a message recorder in place of the boxes. The
// helpers drive the dialog through its controls as a user would.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QtTest>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "dialogkit/recording_messages.h"
#include "emulator_fixture.h"
#include "fake_host_clock.h"
#include "operation_dialog.h"
#include "panel_test_support.h"
#include "session.h"

namespace velkpanel::testing {

class DialogFixture {
public:
    // Live mode on an emulated board of this model, already opened (its
    // request log cleared); demonstration mode without a model.
    explicit DialogFixture(std::optional<uint16_t> model)
        : session_(clock, [this](std::chrono::milliseconds length) { recordPause(length); }) {
        session_.setMessages(&messages);
        if (model) {
            emulator_.emplace(*model);
            session_.board().adopt(emulator_->open(), false);
        } else {
            session_.board().makeDemonstration();
        }
    }
    static DialogFixture demo() { return DialogFixture(std::nullopt); }
    static DialogFixture live(uint16_t model = 0x9070) { return DialogFixture(model); }

    velk::testing::FakeHostClock clock;
    dialogkit::RecordingMessages messages{QStringLiteral("Velkpanel")};

    Session &session() { return session_; }
    bool isDemo() const { return !emulator_.has_value(); }
    velk::testing::EmulatorFixture &emulator() { return *emulator_; }
    velk::emu::EmulatedBoard &board() { return emulator_->board(); }

    // The dialog with the hand-over set, not yet run.
    template <class D>
    std::unique_ptr<D> make() {
        auto dialog = std::make_unique<D>();
        dialog->takeHandover(handoverFrom(session_));
        return dialog;
    }
    // The dialog opened (its initialisation run) and shown unless it ended there.
    template <class D>
    std::unique_ptr<D> open() {
        auto dialog = make<D>();
        dialog->show();
        return dialog;
    }

    // Requests of one code the board received since it was opened.
    std::size_t requestCount(uint32_t code) { return emulator_->requestCount(code); }
    std::vector<velk::emu::LoggedRequest> requests() { return emulator_->requests(); }

    // Demonstration pauses asked for so far.
    std::vector<std::chrono::milliseconds> pauses() const {
        std::lock_guard guard(mutex_);
        return pauses_;
    }

    DialogFixture(DialogFixture &&) = delete;

private:
    void recordPause(std::chrono::milliseconds length) {
        std::lock_guard guard(mutex_);
        pauses_.push_back(length);
    }

    // Declared before the session, so the board is closed before the
    // emulator goes.
    std::optional<velk::testing::EmulatorFixture> emulator_;
    Session session_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> pauses_;
};

// ---- driving a dialog ---------------------------------------------------------

// Types text over the whole of field id.
inline void type(dialogkit::Dialog &dialog, int id, const QString &text) {
    typeOver(dialog.controlAs<QLineEdit>(id), text);
}

// Clicks button id (push, radio or check button) with the mouse.
inline void click(dialogkit::Dialog &dialog, int id) {
    auto *button = dialog.controlAs<QAbstractButton>(id);
    QVERIFY2(button != nullptr, qPrintable(QStringLiteral("no button %1").arg(id)));
    QTest::mouseClick(button, Qt::LeftButton);
}

// Presses Return with the focus on control id (the dialog itself for 0).
inline void pressReturn(dialogkit::Dialog &dialog, int focusId = 0) {
    QWidget *target = focusId != 0 ? dialog.control(focusId) : &dialog;
    target->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(target, Qt::Key_Return);
}

inline void pressEscape(dialogkit::Dialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }

// The title bar's close button.
inline void closeBox(dialogkit::Dialog &dialog) {
    QCloseEvent close;
    QApplication::sendEvent(&dialog, &close);
}

// Chooses item text in list id, as a user picking it would.
inline void choose(dialogkit::Dialog &dialog, int id, const QString &text) {
    auto *list = dialog.controlAs<QComboBox>(id);
    QVERIFY2(list != nullptr, qPrintable(QStringLiteral("no list %1").arg(id)));
    const int index = list->findText(text);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no item %1 in list %2").arg(text).arg(id)));
    list->setCurrentIndex(index);
}

// Field id is named by label: the label beside it is its buddy, and that is
// its accessible name (what screen readers and UI automation find).
inline void verifyNamedBy(const dialogkit::Dialog &dialog, int id, const QString &label) {
    QLabel *buddy = dialog.buddyLabel(id);
    QVERIFY2(buddy != nullptr, qPrintable(QStringLiteral("no label for %1").arg(id)));
    QCOMPARE(buddy->text(), label);
    QCOMPARE(dialog.control(id)->accessibleName(), label);
}

// One row of a table with the columns id and label: field id of dialog D,
// opened in demonstration mode, is named by label.
template <class D>
void verifyNamedByRow() {
    QFETCH(int, id);
    QFETCH(QString, label);
    auto fixture = DialogFixture::demo();
    verifyNamedBy(*fixture.template open<D>(), id, label);
}

// Whether the dialog is still open (shown and not ended).
inline bool isOpen(const dialogkit::Dialog &dialog) { return dialog.isVisible(); }

// The texts of fields ids, in that order.
inline QStringList fieldTexts(const dialogkit::Dialog &dialog, const QList<int> &ids) {
    QStringList texts;
    for (const int id : ids) texts << dialog.controlText(id);
    return texts;
}

// ---- the clock fields (time, match and event dialogs) ----------------------------

// Days, hours, minutes and seconds as the clock fields show them.
inline QStringList clockTexts(const dialogkit::Dialog &dialog) {
    return fieldTexts(dialog, {kDaysField, kHoursField, kMinutesField, kSecondsField});
}

// Types days, hours, minutes and seconds over the clock fields.
inline void typeClock(dialogkit::Dialog &dialog, const QStringList &texts) {
    int i = 0;
    for (const int id : {kDaysField, kHoursField, kMinutesField, kSecondsField}) type(dialog, id, texts.value(i++));
}

// The columns id and label of a table of field names, with a row for each
// clock field.
inline void clockFieldLabelTable() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("label");
    for (const auto &[id, label] : {std::pair{kDaysField, "Days"}, std::pair{kHoursField, "Hours"},
                                    std::pair{kMinutesField, "Minutes"}, std::pair{kSecondsField, "Seconds"}})
        QTest::newRow(label) << id << QString::fromUtf8(label);
}

}  // namespace velkpanel::testing
