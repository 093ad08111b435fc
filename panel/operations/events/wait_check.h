// What the three check dialogs (heartbeat, match, time-tag event) share: the
// time-out typed in seconds turned into the wait's milliseconds, the
// demonstration answers that alternate over the run, and the heartbeat and
// match checks themselves, which differ only by their wait and messages.
#pragma once

#include <cstdint>

#include "operation_dialog.h"

namespace velkpanel {

// Controls every check dialog has.
inline constexpr int kCheckTimeoutField = 1032;
inline constexpr int kCheckButton = 1011;
inline constexpr int kCheckCancelButton = 1005;

// seconds × 1000 in unsigned 32-bit arithmetic: 4,294,968 s wraps to 704 ms.
uint32_t waitMilliseconds(uint32_t seconds);

// What a demonstration Check answers.
enum class DemoAnswer {
    TimedOut,            // at once: the time-out was 0
    Result,              // at once
    TimedOutAfterPause,  // after waiting the whole time-out
};

// A time-out of 0 clears the dialog's alternation flag and times out at
// once; any other flips it: set gives a result at once, clear a time-out
// after the pause. So the first Check of a run, and the first after a
// time-out of 0, answers at once.
DemoAnswer nextDemoAnswer(bool &flag, uint32_t milliseconds);

// What tells the heartbeat check from the match check.
struct InterruptWait {
    VelkStatus (*wait)(VelkBoard *, const uint32_t *);
    const char *timeoutMessage;
    const char *failureMessage;
    bool DemoAlternation::*flag;  // the dialog's own alternation flag
};

// "Check" waits for the interrupt up to the time-out and ticks the box when
// it came; "Cancel" is the accepting close.
class InterruptCheckDialog : public OperationDialog {
public:
    int occurred = 0;      // the check box
    uint32_t timeout = 0;  // seconds

protected:
    InterruptCheckDialog(const dialogkit::DialogTemplate &dialogTemplate, int checkBoxId, const InterruptWait &wait,
                         QWidget *parent);

private:
    void check();
    void demoCheck(uint32_t milliseconds);

    InterruptWait wait_;
};

}  // namespace velkpanel
