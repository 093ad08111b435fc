/*
 * Shows the time of one time tag event, from the board or made up in demonstration mode. Check
 * reads the time-out, clears the four time fields and then takes one of two paths: a wait on the
 * board that fills a VelkEvent, or demoCheck(), which answers from the host clock. Both paths put
 * their result into the public members, and showFields() copies those to the controls. The
 * demonstration path also depends on a session-wide alternation flag, so its answer varies from
 * one Check to the next.
 */
#include "check_event_dialog.h"

namespace velkpanel {
namespace {

using dialogkit::IntegerRange;
using dialogkit::RealRange;

constexpr const char *kEventTimeout = "Event Timeout!!";

// The four time fields are read-only because check() fills them; the time-out is the one field
// open to typing. The ids tie each control to its member in the constructor's exchange.
dialogkit::DialogTemplate checkEventTemplate() {
    constexpr dialogkit::ControlFlags kTimeField = kEditField | kReadOnly;
    // clang-format off
    return dialogkit::DialogTemplate{138, "Get Time Tag Event", {202, 170}, {
        // id                 kind                     caption         x    y    w    h  flags
        {kDaysField,          ControlKind::Edit,       "",            50,  58,  44,  14, kTimeField},
        {kHoursField,         ControlKind::Edit,       "",           140,  58,  44,  14, kTimeField},
        {kMinutesField,       ControlKind::Edit,       "",            50,  78,  44,  14, kTimeField},
        {kSecondsField,       ControlKind::Edit,       "",           140,  78,  44,  14, kTimeField},
        {kCheckTimeoutField,  ControlKind::Edit,       "",            50, 102,  44,  14, kEditField},
        {kFlushFifoButton,    ControlKind::PushButton, "Flush FIFO",  18, 136,  50,  14, kTabStop},
        {kCheckButton,        ControlKind::PushButton, "Check",       76, 136,  50,  14, kTabStop},
        {kCheckCancelButton,  ControlKind::PushButton, "Cancel",     134, 136,  50,  14, kTabStop},
        {kNoControlId,        ControlKind::GroupBox,   "Get Time Tag Event", 7, 7, 188, 156},
        {kNoControlId,        ControlKind::Label,
         "The Days, Hours, Minutes, and Seconds fields will be updated when an external "
         "Time Tag event or simulated Time Tag event occurs.",
                                                                      17,  20, 168,  32},
        {kNoControlId,        ControlKind::Label,      "Days",        17,  61,  30,   8},
        {kNoControlId,        ControlKind::Label,      "Hours",      104,  61,  33,   8},
        {kNoControlId,        ControlKind::Label,      "Minutes",     17,  81,  30,   8},
        {kNoControlId,        ControlKind::Label,      "Seconds",    104,  81,  33,   8},
        {kNoControlId,        ControlKind::Label,      "Timeout",     17, 105,  30,   8},
        {kNoControlId,        ControlKind::Label,      "(Seconds)",   98, 105,  44,   8},
    }};
    // clang-format on
}

}  // namespace

CVelkCheckEvent::CVelkCheckEvent(QWidget *parent) : OperationDialog(checkEventTemplate(), parent) {
    // Binds members to controls for both readFields() and showFields(). Seconds is a real, so a
    // tag's fraction can be shown.
    exchange()
        .smallInteger(kDaysField, days, IntegerRange{0, 366})
        .byte(kHoursField, hours, IntegerRange{0, 23})
        .byte(kMinutesField, minutes, IntegerRange{0, 59})
        .real(kSecondsField, seconds, RealRange{0, 60})
        .count(kCheckTimeoutField, timeout);
    onButton(kCheckButton, [this] { check(); });
    onButton(kFlushFifoButton, [this] { flushFifo(); });
    onButton(kCheckCancelButton, [this] { acceptingClose(); });
}

void CVelkCheckEvent::check() {
    if (!readFields()) return;
    // Converted once, so the board's wait, waitForBoard() and the demonstration pause all work
    // from the same figure: 5 typed gives 5000.
    const uint32_t milliseconds = waitMilliseconds(timeout);
    // Cleared and shown before either path starts, so an earlier tag's time cannot be taken for
    // this Check's answer if the wait expires or fails.
    days = 0;
    hours = 0;
    minutes = 0;
    seconds = 0.0;
    showFields();
    if (demoMode) {
        demoCheck(milliseconds);
        return;
    }
    VelkEvent event{};
    event.timeout = milliseconds;
    // The wait's lambda takes the handle by value and the record by reference, so it does not
    // touch the dialog itself. The record is local and must outlive the wait; its fields are read
    // after the status is back.
    VelkBoard *const handle = board;
    const uint8_t status =
        waitForBoard({kCheckButton, kCheckCancelButton, kFlushFifoButton}, std::chrono::milliseconds(milliseconds),
                     [handle, &event] { return VELK_waitEvent(handle, &event); });
    // Tested before succeeded(), so that an expired wait gets the time-out message and not the
    // failure message.
    if (status == VELK_NOT_READY) {
        report(QString::fromUtf8(kEventTimeout));
        return;
    }
    // Any other failure, a busy driver (15) too, leaves the record unfilled:
    // the fields stay cleared.
    if (!succeeded(status, "Cannot wait for event!!")) return;
    days = static_cast<int16_t>(event.days);
    hours = event.hours;
    minutes = event.minutes;
    seconds = event.secsDouble;
    showFields();
}

// Expects the members already cleared by check(). From a clear flag, three Checks with a time-out
// of 5 give a result, a time-out after 5000 ms, then a result again.
void CVelkCheckEvent::demoCheck(uint32_t milliseconds) {
    switch (nextDemoAnswer(session().alternation().event, milliseconds)) {
    case DemoAnswer::TimedOut: report(QString::fromUtf8(kEventTimeout)); break;
    case DemoAnswer::Result: {
        const VelkTime now = demoTimeOfYear(hostUtc());
        days = static_cast<int16_t>(now.days);
        hours = now.hours;
        minutes = now.minutes;
        seconds = now.secsDouble;
        showFields();
        break;
    }
    case DemoAnswer::TimedOutAfterPause:
        // The time-out is told before the buttons come back.
        setButtonsEnabled(false);
        // The pause gets an empty list; the setButtonsEnabled() calls around it keep the buttons
        // off until the message has been given.
        demoPause({}, std::chrono::milliseconds(milliseconds));
        report(QString::fromUtf8(kEventTimeout));
        setButtonsEnabled(true);
        // The members are still the zeros set by check(), so this shows cleared fields.
        showFields();
        break;
    }
}

void CVelkCheckEvent::flushFifo() {
    // Also in demonstration mode: its handle has no device, so this fails.
    succeeded(VELK_flushFIFO(board), "Cannot Flush FIFO!!");
}

// Covers the same three buttons that check() passes to waitForBoard(); a button added to the
// dialog belongs in both lists.
void CVelkCheckEvent::setButtonsEnabled(bool enabled) {
    for (int id : {kCheckButton, kCheckCancelButton, kFlushFifoButton}) enableControl(id, enabled);
}

}  // namespace velkpanel
