// Hidden hooks for unattended runs of velkpanel (the start-up benchmark and a
// smoke test), read from the environment once at start. They change nothing
// of the start-up itself.
//
//   VELKPANEL_DEVICE=NAME        the board selection dialog, once shown, gets
//                                NAME in its field and its OK button pressed.
//   VELKPANEL_EXIT_WHEN_SHOWN=1  when the main window is first painted, the
//                                start-up's milestones go to standard output,
//                                one line each, then the moment it was shown:
//                                  velkpanel-phase <name> epoch_us=<µs since 1970> cpu_us=<CPU time>
//                                  velkpanel-shown epoch_us=<µs> vmhwm_kb=<peak RSS> cpu_us=<CPU time>
//                                and the window ends as Esc would end it.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace velkpanel {

class CVelkSelectBoard;

class StartupProbe final : public QObject {
public:
    StartupProbe(std::optional<QString> device, bool exitWhenShown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The selection shown (then answered with the device, if there is one)
    // or hidden.
    void noteSelection(CVelkSelectBoard *selection, bool shown);
    // The milestones, then the line of the moment shown.
    void printShown();

    std::optional<QString> device_;
    bool exitWhenShown_;
    bool selectionShown_ = false;
    bool selectionEnded_ = false;
    bool windowShowing_ = false;
    bool shown_ = false;
};

// Notes that the start-up reached a milestone (name: a string literal),
// for the probe to print. Costs a clock reading; the first 16 are kept.
void markStartup(const char *phase);

// Installs the probe on the application when either variable is set;
// nullptr (nothing installed) otherwise.
std::unique_ptr<StartupProbe> installStartupProbe();

// The line printed when the window is shown: the moment, the peak resident
// memory so far and the process's CPU time (user and system) so far.
QString shownLine(const char *program);

}  // namespace velkpanel
