/*
 * Sends a typed year to the board. Set reads the field into the bound member, splits the number
 * into bytes and passes the four-byte block to the library; the resulting status then goes to
 * setThenAccept with the message for a failure.
 */
#include "set_year_dialog.h"

#include <array>

namespace velkpanel {

namespace {
constexpr int kYearField = 1012;
constexpr int kSetButton = 1020;
constexpr int kCancelButton = 1014;

dialogkit::DialogTemplate setYearTemplate() {
    // clang-format off
    return {137, "Set Year", {189, 87}, {
        // id          kind                     caption     x   y    w   h  flags
        {kYearField,    ControlKind::Edit,       "",         74, 28,  40, 14, kEditField},
        {kSetButton,    ControlKind::PushButton, "Set",      30, 55,  50, 14, kTabStop},
        {kCancelButton, ControlKind::PushButton, "Cancel",  100, 55,  50, 14, kTabStop},
        {kNoControlId,  ControlKind::GroupBox,   "Set Year",  7,  7, 175, 73},
        {kNoControlId,  ControlKind::Label,      "Year",     54, 31,  16,  8},
    }};
    // clang-format on
}

}  // namespace

CVelkSetYear::CVelkSetYear(QWidget *parent) : OperationDialog(setYearTemplate(), parent) {
    exchange().smallInteger(kYearField, year);
    setAndCancel(kSetButton, kCancelButton, [this] { setYear(); });
}

void CVelkSetYear::setYear() {
    // Input that does not read ends here, before anything reaches the board.
    if (!readFields()) return;
    // The unsigned copy keeps the bit pattern and makes the shift below fill with zeros: -1
    // becomes 0xFFFF.
    const auto value = static_cast<uint16_t>(year);
    // Low byte first, whatever the host's byte order, with the last two bytes zero. The year 2024
    // is 0x07E8 and goes out as E8 07 00 00.
    const std::array<uint8_t, 4> block{static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8), 0, 0};
    setThenAccept(VELK_setYear(board, block.data()), "Unable to set year!!");
}

}  // namespace velkpanel
