/*
 * Shows in one check box whether the clock is synchronized. Opening the dialog and pressing Check
 * both run checkStatus, which puts 0 or 1 in the bound member and then calls showFields to bring
 * it to the screen. The value comes from the board, or in demonstration mode from a flag kept in
 * the session.
 */
#include "check_synch_dialog.h"

#include <array>
#include <cstdint>

namespace velkpanel {
namespace {

constexpr int kSynchronizedBox = 1017;
constexpr int kCheckButton = 1011;
constexpr int kCancelButton = 1014;

dialogkit::DialogTemplate checkSynchTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{140, "Synchronization Check", {162, 133}, {
        // id              kind                     caption                    x    y    w    h  flags
        {kSynchronizedBox, ControlKind::CheckBox,   "Synchronized",           20,  76,  70,  10, kTabStop},
        {kCheckButton,     ControlKind::PushButton, "Check",                  22, 100,  50,  14, kTabStop},
        {kCancelButton,    ControlKind::PushButton, "Cancel",                 89, 100,  50,  14, kTabStop},
        {kNoControlId,     ControlKind::Label,
         "The synchronization checkbox will be checked if the clock is sychronized with either timecode "
         "or GPS.  If the checkbox does not contain a check, the clock is freewheeling.",
                                                                              15,  20, 132,  50},
        {kNoControlId,     ControlKind::GroupBox,   "Synchronization Check",   7,   7, 148, 119},
    }};
    // clang-format on
}

}  // namespace

CVelkCheckSynch::CVelkCheckSynch(QWidget *parent) : OperationDialog(checkSynchTemplate(), parent) {
    // The box can be ticked by hand, but nothing here sends its value to the board; the next
    // successful check overwrites it.
    exchange().checkBox(kSynchronizedBox, synchronized);
    queryOnOpenAnd(kCheckButton, [this] { checkStatus(); });
    onButton(kCancelButton, [this] { acceptingClose(); });
}

void CVelkCheckSynch::checkStatus() {
    if (demoMode) {
        // Alternates across the whole run, whichever opening of the dialog asks.
        bool &flag = session().alternation().synch;
        // The reference makes this flip last in the session after the dialog is gone. It comes
        // before the use: starting from false, the first check shows 1, the second 0, the third 1.
        flag = !flag;
        synchronized = flag ? 1 : 0;
        showFields();
        return;
    }
    std::array<uint8_t, 4> block{};
    // A failed call returns before the member or the box is touched, so the previous answer stays
    // on view.
    if (!succeeded(VELK_synchStatus(board, block.data()), "Could not check Synch Status!!")) return;
    // Only the first of the four bytes decides, and any non-zero value counts as synchronized: 2
    // gives 1, 0 gives 0.
    synchronized = block[0] != 0 ? 1 : 0;
    showFields();
}

}  // namespace velkpanel
