/*
 * Lets the user pick a synchronization mode from a list and sends the choice to the board.
 * onInitDialog selects the first entry so that Set has a valid choice from the start. set turns
 * the selected index directly into the first byte of the request, which makes the order of the
 * list part of what the board receives.
 */
#include "set_synch_dialog.h"

#include <array>
#include <cstdint>

namespace velkpanel {
namespace {

constexpr int kModeList = 1024;
constexpr int kSetButton = 1025;
// Control ids count only within their own dialog: Cancel is 1009 here but 1014 in the other two
// dialogs of this group.
constexpr int kCancelButton = 1009;

dialogkit::DialogTemplate setSynchTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{147, "Synchronization Setup", {190, 77}, {
        // id           kind                       caption                   x   y    w   h  flags  items
        {kModeList,     ControlKind::DropDownList, "",                      82, 23,  80, 40, kTabStop,
                                                                                    {"Synchronize", "Freewheel"}},
        {kSetButton,    ControlKind::PushButton,   "Set",                   36, 48,  50, 14, kTabStop},
        {kCancelButton, ControlKind::PushButton,   "Cancel",               103, 48,  50, 14, kTabStop},
        {kNoControlId,  ControlKind::GroupBox,     "Synchronization Setup",  7,  7, 176, 63},
        {kNoControlId,  ControlKind::Label,        "Synchronization",       22, 26,  56,  8},
    }};
    // clang-format on
}

}  // namespace

CVelkSetSynch::CVelkSetSynch(QWidget *parent) : OperationDialog(setSynchTemplate(), parent) {
    // The list is registered without a member, so the choice has to be fetched with selectedIndex
    // after the fields are read.
    exchange().list(kModeList);
    setAndCancel(kSetButton, kCancelButton, [this] { set(); });
}

bool CVelkSetSynch::onInitDialog() {
    OperationDialog::onInitDialog();
    setSelectedIndex(kModeList, 0);
    return false;
}

void CVelkSetSynch::set() {
    if (!readFields()) return;
    const int index = selectedIndex(kModeList);
    // A negative index means that no entry is selected; cast to a byte it would become a large
    // mode number, -1 turning into 255.
    if (index < 0) {
        report(QStringLiteral("Invalid Control!!"));
        return;
    }
    std::array<uint8_t, 4> block{};
    block[0] = static_cast<uint8_t>(index);
    setThenAccept(VELK_synchControl(board, block.data()), "Could not set synch options!!");
}

}  // namespace velkpanel
