// What the event group's dialog tests share: the request inputs the board
// received, the ways a dialog is closed, and acting while a board wait runs.
//
// A board wait runs off the user interface thread inside an event loop of
// its own, so a timer set before the click fires inside that loop: the test
// looks at the dialog there and then lets the emulated board answer (moving
// its virtual clock, pushing an event), never sleeping.
#pragma once

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "dialog_fixture.h"

namespace velkpanel::testing {

using Bytes = std::vector<uint8_t>;

// The inputs of the requests of one code the board received, oldest first.
inline std::vector<Bytes> inputsSent(DialogFixture &fixture, uint32_t code) {
    std::vector<Bytes> sent;
    for (const auto &request : fixture.requests())
        if (request.code == code) sent.push_back(request.input);
    return sent;
}

// Closes as named: "cancel" clicks button cancelId, "return" presses Return
// on it, "escape" presses Escape, "close box" uses the title bar's close.
inline void closeBy(dialogkit::Dialog &dialog, const QString &how, int cancelId) {
    if (how == QStringLiteral("cancel"))
        click(dialog, cancelId);
    else if (how == QStringLiteral("return"))
        pressReturn(dialog, cancelId);
    else if (how == QStringLiteral("escape"))
        pressEscape(dialog);
    else if (how == QStringLiteral("close box"))
        closeBox(dialog);
    else
        QFAIL(qPrintable(QStringLiteral("no way to close called %1").arg(how)));
}

// ---- during a board wait ------------------------------------------------------

// Runs during() once the dialog has begun its next long call and the board
// holds the wait. A dialog that never waits never runs it.
inline void duringNextWait(DialogFixture &fixture, dialogkit::Dialog &dialog, std::function<void()> during) {
    auto *poll = new QTimer(&dialog);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, &dialog, [poll, &fixture, &dialog, during = std::move(during)] {
        if (!dialog.isBusy()) return;
        poll->stop();
        poll->deleteLater();
        const bool held = fixture.board().awaitWaiters(1);
        during();  // even so, or the wait would never end
        QVERIFY(held);
    });
    poll->start();
}

// Ends the board's waits by moving its virtual clock on.
inline void advanceBoard(DialogFixture &fixture, std::chrono::milliseconds by) {
    fixture.emulator().clock().advance(by);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// What the dialog looked like at one moment of a wait.
struct WaitSnapshot {
    bool visible = false;
    bool busy = false;
    bool progressShown = false;
    QList<bool> buttonsEnabled;
};

inline WaitSnapshot snapshot(const dialogkit::Dialog &dialog, std::initializer_list<int> buttons) {
    WaitSnapshot shot;
    shot.visible = dialog.isVisible();
    shot.busy = dialog.isBusy();
    shot.progressShown = dialog.progressBar()->isVisible();
    for (int id : buttons) shot.buttonsEnabled.append(dialog.isControlEnabled(id));
    return shot;
}

}  // namespace velkpanel::testing

Q_DECLARE_METATYPE(velkpanel::testing::Bytes)
Q_DECLARE_METATYPE(velk::emu::Fault)
