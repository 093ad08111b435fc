/*
 * Sends a typed whole number of microseconds to the board as its propagation delay correction. Set
 * reads the field into the bound member, passes that member to the library and closes the dialog
 * if the call succeeds. After a refusal the dialog stays open for another try.
 */
#include "prop_corr_dialog.h"

namespace velkpanel {
namespace {

constexpr int kCorrectionField = 1019;
constexpr int kSetButton = 1013;
constexpr int kCancelButton = 1014;

dialogkit::DialogTemplate propCorrTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{141, "Set Propagation Delay Correction", {189, 87}, {
        // id              kind                     caption                          x   y    w   h  flags
        {kCorrectionField, ControlKind::Edit,       "",                             57, 28,  50, 14, kEditField},
        {kSetButton,       ControlKind::PushButton, "Set",                          30, 55,  50, 14, kTabStop},
        {kCancelButton,    ControlKind::PushButton, "Cancel",                      100, 55,  50, 14, kTabStop},
        {kNoControlId,     ControlKind::GroupBox,   "Propagation Delay Correction",  7,  7, 175, 73},
        {kNoControlId,     ControlKind::Label,      "Correction",                   17, 31,  38,  8},
        {kNoControlId,     ControlKind::Label,      "[microseconds]",              111, 31,  60,  8},
    }};
    // clang-format on
}

}  // namespace

CVelkPropCorr::CVelkPropCorr(QWidget *parent) : OperationDialog(propCorrTemplate(), parent) {
    exchange().integer(kCorrectionField, correction);
    setAndCancel(kSetButton, kCancelButton, [this] { set(); });
}

// The member holds the typed number only after readFields succeeds, so that call comes first; if
// it fails, nothing is sent and the dialog stays open.
void CVelkPropCorr::set() {
    if (!readFields()) return;
    if (succeeded(VELK_setPropDelayCorr(board, &correction), "Could not set Propagation Delay Correction!!")) {
        acceptingClose();
        return;
    }
    // Whatever the board refused, the field starts again from 0.
    correction = 0;
    // Changing the member does not change the screen by itself; without this call the refused
    // number would stay in the field while the member held 0.
    showFields();
}

}  // namespace velkpanel
