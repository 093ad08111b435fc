#include "set_time_dialog.h"

#include "clock_layout.h"

namespace velkpanel {

namespace {

constexpr int kSetButton = 1004;
constexpr int kCancelButton = 1005;

// The models whose set-time request carries the year.
bool setTimeCarriesYear(const VelkBoard *board) {
    return board != nullptr && (board->model == 0x7000 || board->model == 0x7100);
}

dialogkit::DialogTemplate setTimeTemplate() {
    // clang-format off
    return {130, "Set Time", {200, 110}, inTabOrder(clockFields(kEditField), {{
        // id          kind                     caption    x   y   w   h  flags
        {kSetButton,    ControlKind::PushButton, "Set",     40, 80, 50, 14, kTabStop},
        {kCancelButton, ControlKind::PushButton, "Cancel", 110, 80, 50, 14, kTabStop},
    }, clockFrame("Set Clock Time")})};
    // clang-format on
}

}  // namespace

CVelkSetTime::CVelkSetTime(QWidget *parent) : OperationDialog(setTimeTemplate(), parent) {
    exchange()
        .smallInteger(kDaysField, days)
        .byte(kHoursField, hours)
        .byte(kMinutesField, minutes)
        .byte(kSecondsField, seconds);
    onButton(kSetButton, [this] { setTime(); });
    returnRuns(kSetButton);
    onButton(kCancelButton, [this] { accept(); });  // whatever the fields hold
}

// Pre-filled with the time of year now; after a failed read the fields stay empty.
bool CVelkSetTime::onInitDialog() {
    VelkTime time{};
    if (demoMode)
        time = demoTimeOfYear(hostUtc());
    else if (!succeeded(VELK_getTime(board, &time), "Couldn't receive time from board!!"))
        return false;
    days = static_cast<int16_t>(time.days);
    hours = time.hours;
    minutes = time.minutes;
    seconds = static_cast<uint8_t>(static_cast<uint32_t>(time.secsDouble));
    showFields();
    return false;
}

void CVelkSetTime::setTime() {
    if (demoMode) {
        accept();  // nothing is set, the fields not even read
        return;
    }
    if (!readFields()) return;
    VelkTime time{};
    time.seconds = seconds;
    time.minutes = minutes;
    time.hours = hours;
    time.days = static_cast<uint16_t>(days);
    // The board's own year: a fixed one would move its calendar there with every time setting.
    if (setTimeCarriesYear(board)) time.year = yearToSend();
    if (succeeded(VELK_setTime(board, &time), "Unable to set time!!")) accept();  // no second reading
}

// The board's current year, read just before the setting; the host's UTC
// year when the board's date cannot be read.
uint16_t CVelkSetTime::yearToSend() {
    VelkDate date{};
    if (VELK_getDate(board, &date) == VELK_SUCCESS) return date.year;
    return hostUtc().wYear;
}

}  // namespace velkpanel
