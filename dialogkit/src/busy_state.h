// What a dialog looks like while a long call runs: chosen controls disabled,
// a progress bar filling up over the expected time. Undone when destroyed.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QProgressBar;
class QWidget;

namespace dialogkit {

class BusyState {
public:
    BusyState(QList<QWidget *> disabled, QProgressBar *progressBar, std::chrono::milliseconds timeout);
    ~BusyState();
    BusyState(const BusyState &) = delete;
    BusyState &operator=(const BusyState &) = delete;

private:
    void updateProgress();

    QList<QPointer<QWidget>> disabled_;
    QProgressBar *progressBar_;
    std::chrono::milliseconds timeout_;
    QElapsedTimer elapsed_;
    QTimer ticker_;
};

}  // namespace dialogkit
