/*
 * Shows a calendar date in three read-only fields. Opening the dialog and pressing Retrieve both
 * run readDate, which takes the date from the board, or from the host's UTC clock in demonstration
 * mode. Both sources are narrowed into the same three members, and a single showFields call at the
 * end displays them.
 */
#include "get_date_dialog.h"

namespace velkpanel {

namespace {
constexpr int kRetrieveButton = 1013;
constexpr int kCancelButton = 1014;
constexpr int kMonthField = 1015;
constexpr int kDayField = 1016;
constexpr int kYearField = 1012;

// The fields stand as month, day, year, both on screen and in this list, while the constructor
// binds day first. The ids connect the two, so the orders need not match.
dialogkit::DialogTemplate getDateTemplate() {
    constexpr dialogkit::ControlFlags kShown = kEditField | kReadOnly;
    // clang-format off
    return {136, "Retrieve Gregorian Date", {277, 86}, {
        // id            kind                     caption          x   y    w   h  flags
        {kRetrieveButton, ControlKind::PushButton, "Retrieve",      70, 55,  50, 14, kTabStop},
        {kCancelButton,   ControlKind::PushButton, "CANCEL",       140, 55,  50, 14, kTabStop},
        {kMonthField,     ControlKind::Edit,       "",              45, 25,  40, 14, kShown},
        {kDayField,       ControlKind::Edit,       "",             120, 25,  40, 14, kShown},
        {kYearField,      ControlKind::Edit,       "",             195, 25,  40, 14, kShown},
        {kNoControlId,    ControlKind::GroupBox,   "Retrieve Date",  7,  7, 263, 72},
        {kNoControlId,    ControlKind::Label,      "Month",         20, 28,  21,  8},
        {kNoControlId,    ControlKind::Label,      "Day",          102, 28,  14,  8},
        {kNoControlId,    ControlKind::Label,      "Year",         175, 29,  16,  8},
    }};
    // clang-format on
}

}  // namespace

CVelkGetDate::CVelkGetDate(QWidget *parent) : OperationDialog(getDateTemplate(), parent) {
    exchange().byte(kDayField, day).byte(kMonthField, month).smallInteger(kYearField, year);
    queryOnOpenAnd(kRetrieveButton, [this] { readDate(); });
    // Fields left empty by a failed read do not read: the dialog stays open.
    onButton(kCancelButton, [this] { acceptingClose(); });
}

void CVelkGetDate::readDate() {
    if (demoMode) {
        const hostclock::HostTime utc = hostUtc();
        // The casts narrow to the members' types: a day up to 31 and a month up to 12 fit a byte,
        // and a year fits up to 32767.
        day = static_cast<uint8_t>(utc.wDay);
        month = static_cast<uint8_t>(utc.wMonth);
        year = static_cast<int16_t>(utc.wYear);
    } else {
        VelkDate date{};
        // The board fills a local record, and the members are assigned only after success. A
        // failed read therefore leaves day, month and year as they were and skips showFields.
        if (!succeeded(VELK_getDate(board, &date), "Could not retrieve date!!")) return;
        day = date.day;
        month = date.month;
        year = static_cast<int16_t>(date.year);
    }
    showFields();
}

}  // namespace velkpanel
