/*
 * Runs the shared wait behind the interrupt checks. A press of Check reads the time-out, clears
 * the box, then either waits on the board through the function in wait_ or, in demonstration mode,
 * takes an alternating answer from the session. Both paths end in a ticked box or a message.
 */
#include "wait_check.h"

namespace velkpanel {

uint32_t waitMilliseconds(uint32_t seconds) { return seconds * 1000u; }

DemoAnswer nextDemoAnswer(bool &flag, uint32_t milliseconds) {
    if (milliseconds == 0) {
        flag = false;
        return DemoAnswer::TimedOut;
    }
    // Starting from a clear flag, time-outs of 5, 5, 0 and 5 seconds answer Result,
    // TimedOutAfterPause, TimedOut and Result.
    flag = !flag;
    return flag ? DemoAnswer::Result : DemoAnswer::TimedOutAfterPause;
}

InterruptCheckDialog::InterruptCheckDialog(const dialogkit::DialogTemplate &dialogTemplate, int checkBoxId,
                                           const InterruptWait &wait, QWidget *parent)
    : OperationDialog(dialogTemplate, parent), wait_(wait) {
    exchange().checkBox(checkBoxId, occurred).count(kCheckTimeoutField, timeout);
    onButton(kCheckButton, [this] { check(); });
    onButton(kCheckCancelButton, [this] { acceptingClose(); });
}

void InterruptCheckDialog::check() {
    if (!readFields()) return;
    const uint32_t milliseconds = waitMilliseconds(timeout);
    // Clears the tick of an earlier Check before the wait begins, so an old result is not on show
    // meanwhile.
    occurred = 0;
    showFields();
    if (demoMode) {
        demoCheck(milliseconds);
        return;
    }
    VelkBoard *const handle = board;
    const auto wait = wait_.wait;
    // The lambda works on copies, not on the dialog's members; the pointer it passes refers to its
    // own copy of milliseconds.
    const uint8_t status = waitForBoard({kCheckButton, kCheckCancelButton}, std::chrono::milliseconds(milliseconds),
                                        [handle, wait, milliseconds] { return wait(handle, &milliseconds); });
    // Tested ahead of succeeded() so that an expired wait gets the time-out message, not the
    // failure message.
    if (status == VELK_NOT_READY) {
        report(QString::fromUtf8(wait_.timeoutMessage));
        return;
    }
    // Only success is the interrupt: a busy driver (15) or any other failure
    // must not tick the box.
    if (!succeeded(status, wait_.failureMessage)) return;
    occurred = 1;
    showFields();
}

void InterruptCheckDialog::demoCheck(uint32_t milliseconds) {
    switch (nextDemoAnswer(session().alternation().*wait_.flag, milliseconds)) {
    case DemoAnswer::TimedOut:
        report(QString::fromUtf8(wait_.timeoutMessage));
        showFields();
        break;
    case DemoAnswer::Result:
        occurred = 1;
        showFields();
        break;
    case DemoAnswer::TimedOutAfterPause:
        demoPause({kCheckButton, kCheckCancelButton}, std::chrono::milliseconds(milliseconds));
        report(QString::fromUtf8(wait_.timeoutMessage));
        showFields();
        break;
    }
}

}  // namespace velkpanel
