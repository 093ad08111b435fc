// Hidden hooks for unattended runs of velkpanel (the start-up benchmark and a
// smoke test), read from the environment once at start. They change nothing
// of the start-up itself.
//
//   VELKPANEL_DEVICE=NAME        the board selection dialog, once shown, gets
//                                NAME in its field and its OK button pressed.
//   VELKPANEL_EXIT_WHEN_SHOWN=1  when the main window is first painted, one
//                                line goes to standard output:
//                                  velkpanel-shown epoch_us=<µs since 1970> vmhwm_kb=<peak RSS>
//                                and the window ends as Esc would end it.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace velkpanel {

class StartupProbe final : public QObject {
public:
    StartupProbe(std::optional<QString> device, bool exitWhenShown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QString> device_;
    bool deviceAnswered_ = false;
    bool exitWhenShown_;
    bool shown_ = false;
};

// Installs the probe on the application when either variable is set;
// nullptr (nothing installed) otherwise.
std::unique_ptr<StartupProbe> installStartupProbe();

// The line printed when the window is shown: the moment and the peak
// resident memory so far.
QString shownLine(const char* program);

}  // namespace velkpanel
