/*
 * Disables a set of widgets and drives a progress bar for as long as the object lives. The
 * constructor starts a repeating timer, each tick turns the elapsed time into a bar position, and
 * the destructor stops the timer before hiding the bar and enabling the widgets.
 */
#include "busy_state.h"

#include <QProgressBar>
#include <QWidget>
#include <algorithm>

namespace dialogkit {
namespace {

constexpr int kProgressSteps = 1000;
constexpr std::chrono::milliseconds kTick{50};

}  // namespace

BusyState::BusyState(QList<QWidget *> disabled, QProgressBar *progressBar, std::chrono::milliseconds timeout)
    : progressBar_(progressBar), timeout_(timeout) {
    for (QWidget *widget : disabled) {
        widget->setEnabled(false);
        disabled_.append(widget);
    }
    // Without a time-out to measure against, the bar just shows activity.
    progressBar_->setRange(0, timeout_.count() > 0 ? kProgressSteps : 0);
    progressBar_->setValue(0);
    progressBar_->raise();
    progressBar_->show();
    elapsed_.start();
    QObject::connect(&ticker_, &QTimer::timeout, [this] { updateProgress(); });
    ticker_.start(kTick);
}

BusyState::~BusyState() {
    ticker_.stop();
    progressBar_->hide();
    for (const auto &widget : disabled_) {
        // A widget deleted during the call reads as null here.
        if (widget) widget->setEnabled(true);
    }
}

void BusyState::updateProgress() {
    if (timeout_.count() <= 0) return;
    const auto done = std::min<qint64>(elapsed_.elapsed(), timeout_.count());
    // With a time-out of 10000 ms, 2500 ms give 2500 * 1000 / 10000 = 250 steps.
    progressBar_->setValue(static_cast<int>(done * kProgressSteps / timeout_.count()));
}

}  // namespace dialogkit
