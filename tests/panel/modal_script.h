// Drives modal dialogs and popup menus as they come up, without sleeping:
// each step waits until the top popup or modal window is of its type, then
// runs its action once (queued, so an action may open further modal dialogs
// that later steps act on). A window that comes up out of turn is closed and
// noted in unexpected(), so a wrong turn fails the test instead of hanging it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

namespace velkpanel::testing {

class ModalScript {
public:
    ModalScript() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    template <class Window>
    ModalScript &then(std::function<void(Window &)> action) {
        steps_.push_back(Step{[](QWidget *top) { return dynamic_cast<Window *>(top) != nullptr; },
                              [action](QWidget *top) { action(*dynamic_cast<Window *>(top)); }});
        return *this;
    }

    bool finished() const { return next_ == steps_.size(); }
    const QStringList &unexpected() const { return unexpected_; }

private:
    struct Step {
        std::function<bool(QWidget *)> matches;
        std::function<void(QWidget *)> run;
    };
    // Polls without a match before a window is taken to be out of turn.
    static constexpr int kPatience = 2000;

    void poll() {
        QWidget *top = QApplication::activePopupWidget();
        if (top == nullptr) top = QApplication::activeModalWidget();
        if (top == nullptr || !top->isVisible() || top == acting_) {
            idle_ = 0;
            return;
        }
        if (next_ < steps_.size() && steps_[next_].matches(top)) {
            idle_ = 0;
            const Step &step = steps_[next_++];
            acting_ = top;
            QTimer::singleShot(0, top, [this, top, run = step.run] {
                run(top);
                if (acting_ == top) acting_ = nullptr;
            });
            return;
        }
        if (++idle_ < kPatience) return;
        idle_ = 0;
        unexpected_.append(QString::fromLatin1(top->metaObject()->className()) + QLatin1Char(' ') + top->windowTitle());
        if (auto *dialog = qobject_cast<QDialog *>(top))
            dialog->reject();
        else
            top->close();
    }

    QTimer timer_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int idle_ = 0;
    QPointer<QWidget> acting_;
    QStringList unexpected_;
};

}  // namespace velkpanel::testing
