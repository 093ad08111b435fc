/*
 * Programs a match time, starting from the current time so that the user need only adjust it.
 * Initialisation calls takeCurrentTime(), which fills the members from the board or the host
 * clock, and then shows them. Set reads the controls back into the members and copies them to a
 * VelkMatch. The board handle and demoMode must be in place before initialisation, which already
 * uses both.
 */
#include "set_match_dialog.h"

#include <cmath>

namespace velkpanel {
namespace {

constexpr int kTypeList = 1006;
constexpr int kSetButton = 1004;
constexpr int kCancelButton = 1005;

// Whole seconds, truncated toward zero and kept to 8 bits as the board's
// seconds byte would be.
uint8_t wholeSeconds(double seconds) {
    const double whole = std::trunc(seconds);
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends here
    // along with infinities and magnitudes from 2^32 up. Converting NaN or an infinity to an
    // integer would be undefined.
    if (!(std::fabs(whole) < 4294967296.0)) return 0;
    // Going through a signed 64-bit integer makes the narrowing wrap modulo 256: 59.9 gives 59,
    // 300.7 gives 44 and -1.5 gives 255.
    return static_cast<uint8_t>(static_cast<int64_t>(whole));
}

dialogkit::DialogTemplate setMatchTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{133, "Set Match Time", {200, 138}, {
        // id            kind                       caption         x    y    w    h  flags
        {kDaysField,     ControlKind::Edit,         "",            80,  20,  70,  14, kEditField},
        {kHoursField,    ControlKind::Edit,         "",            80,  37,  70,  14, kEditField},
        {kMinutesField,  ControlKind::Edit,         "",            80,  54,  70,  14, kEditField},
        {kSecondsField,  ControlKind::Edit,         "",            80,  71,  70,  14, kEditField},
        {kTypeList,      ControlKind::DropDownList, "",            80,  88,  70,  40, kTabStop, {"Start", "Stop"}},
        {kSetButton,     ControlKind::PushButton,   "Set",         41, 110,  50,  14, kTabStop},
        {kCancelButton,  ControlKind::PushButton,   "Cancel",     109, 110,  50,  14, kTabStop},
        {kNoControlId,   ControlKind::GroupBox,     "Set Match Time", 7,  7, 186, 124},
        {kNoControlId,   ControlKind::Label,        "Days",        30,  23,  46,   8},
        {kNoControlId,   ControlKind::Label,        "Hours",       30,  40,  46,   8},
        {kNoControlId,   ControlKind::Label,        "Minutes",     30,  57,  46,   8},
        {kNoControlId,   ControlKind::Label,        "Seconds",     30,  74,  46,   8},
        {kNoControlId,   ControlKind::Label,        "Match Type",  30,  91,  46,   8},
    }};
    // clang-format on
}

}  // namespace

CVelkSetMatch::CVelkSetMatch(QWidget *parent) : OperationDialog(setMatchTemplate(), parent) {
    // Seconds is exchanged as a real, so a fractional match time can be typed although the dialog
    // opens on whole seconds.
    exchange()
        .list(kTypeList)
        .real(kSecondsField, seconds)
        .smallInteger(kDaysField, days)
        .byte(kHoursField, hours)
        .byte(kMinutesField, minutes);
    setAndCancel(kSetButton, kCancelButton, [this] { set(); });
}

bool CVelkSetMatch::onInitDialog() {
    OperationDialog::onInitDialog();
    // Without the board's time the fields stay 0 and no type is chosen.
    if (!takeCurrentTime()) return false;
    showFields();
    // Reached once a start time is known. After a failed read the list has no selection, and set()
    // refuses until the user picks a type.
    setSelectedIndex(kTypeList, 0);
    return false;
}

// Fills the members but not the controls; the caller must follow with showFields(). On a failed
// read it returns before any member is changed.
bool CVelkSetMatch::takeCurrentTime() {
    if (demoMode) {
        const VelkTime now = demoTimeOfYear(hostUtc());  // whole seconds
        days = static_cast<int16_t>(now.days);
        hours = now.hours;
        minutes = now.minutes;
        seconds = now.seconds;
        return true;
    }
    VelkTime time{};
    if (!succeeded(VELK_getTime(board, &time), "Couldn't receive time from board!!")) return false;
    days = static_cast<int16_t>(time.days);
    hours = time.hours;
    minutes = time.minutes;
    // The fraction is dropped for the starting value: 12.75 from the board opens as 12.
    seconds = wholeSeconds(time.secsDouble);
    return true;
}

void CVelkSetMatch::set() {
    if (!readFields()) return;
    const int type = selectedIndex(kTypeList);
    // Keeps an empty selection from being sent as Stop, which is what the mapping below would make
    // of a negative index.
    if (type < 0) {
        report(QStringLiteral("Invalid Match Type!!"));
        return;
    }
    VelkMatch match{};
    // Start is list index 0 and Stop index 1, so the template's item order fixes the meaning of
    // this code.
    match.matchType = type == 0 ? 0 : 1;
    match.secsDouble = seconds;
    match.minutes = minutes;
    match.hours = hours;
    match.days = static_cast<uint16_t>(days);
    setThenAccept(VELK_setMatchTime(board, &match), "Could not set match time!!");
}

}  // namespace velkpanel
