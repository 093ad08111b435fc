#include "get_time_dialog.h"

#include "clock_layout.h"

namespace velkpanel {

namespace {
constexpr int kRetrieveButton = 1004;
constexpr int kCancelButton = 1005;

dialogkit::DialogTemplate getTimeTemplate() {
    // clang-format off
    return {131, "RetrieveTime", {200, 110}, inTabOrder({
        // id             kind                     caption     x   y   w   h  flags
        {kRetrieveButton, ControlKind::PushButton, "Retrieve", 40, 80, 50, 14, kTabStop},
        {kCancelButton,   ControlKind::PushButton, "Cancel",  110, 80, 50, 14, kTabStop},
    }, {clockFields(kEditField | kReadOnly), clockFrame("Retrieve Clock Time")})};
    // clang-format on
}

}  // namespace

CVelkGetTime::CVelkGetTime(QWidget *parent) : OperationDialog(getTimeTemplate(), parent) {
    exchange()
        .smallInteger(kDaysField, days)
        .byte(kHoursField, hours)
        .byte(kMinutesField, minutes)
        .real(kSecondsField, seconds);
    queryOnOpenAnd(kRetrieveButton, [this] { readTime(); });
    // Fields left empty by a failed read do not read: the dialog stays open.
    onButton(kCancelButton, [this] { acceptingClose(); });
}

void CVelkGetTime::readTime() {
    VelkTime time{};
    if (demoMode)
        time = demoTimeOfYear(hostUtc());
    else if (!succeeded(VELK_getTime(board, &time), "Couldn't receive time from board!!"))
        return;
    days = static_cast<int16_t>(time.days);
    hours = time.hours;
    minutes = time.minutes;
    seconds = time.secsDouble;
    showFields();
}

}  // namespace velkpanel
