/*
 * Turns two list choices and a typed frequency into a VelkHeartbeat record and sends it to the
 * board. Initialisation preselects both lists; set() then validates the input, translates the list
 * positions to the board's codes and, for certain models, replaces those codes with fixed ones
 * before the call. The list entries' order in the template is therefore part of the logic.
 */
#include "set_heartbeat_dialog.h"

namespace velkpanel {
namespace {

constexpr int kTypeList = 1006;
constexpr int kStartList = 1007;
constexpr int kFrequencyField = 1005;
constexpr int kSetButton = 1004;
constexpr int kCancelButton = 1009;

// Models whose heartbeat counter ignores type and start and runs on the
// 10 MHz counter clock.
bool hasFixedHeartbeat(const VelkBoard *board) {
    // A null board counts as an ordinary model, so the model is not read through a null pointer.
    return board != nullptr && (board->model == 0x7000 || board->model == 0x7100);
}

// set() works with positions, not captions: Pulse and Immediately are index 0, Square and Next
// Cycle index 1. Reordering the items would change what is programmed.
dialogkit::DialogTemplate setHeartbeatTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{132, "Set Heartbeat", {190, 118}, {
        // id            kind                       caption            x    y    w    h  flags   items
        {kTypeList,      ControlKind::DropDownList, "",               78,  24,  92,  48, kTabStop, {"Pulse", "Square"}},
        {kStartList,     ControlKind::DropDownList, "",               78,  44,  92,  48, kTabStop, {"Immediately", "Next Cycle"}},
        {kFrequencyField, ControlKind::Edit,        "",               78,  64,  92,  14, kEditField},
        {kSetButton,     ControlKind::PushButton,   "Set",            36,  88,  50,  14, kTabStop},
        {kCancelButton,  ControlKind::PushButton,   "Cancel",        104,  88,  50,  14, kTabStop},
        {kNoControlId,   ControlKind::GroupBox,     "Set Heartbeat Parameters",
                                                                        7,   7, 176, 104},
        {kNoControlId,   ControlKind::Label,        "Heartbeat Type", 17,  27,  58,   8},
        {kNoControlId,   ControlKind::Label,        "Start Option",   17,  47,  58,   8},
        {kNoControlId,   ControlKind::Label,        "Frequency",      17,  67,  58,   8},
    }};
    // clang-format on
}

}  // namespace

CVelkSetHeartbeat::CVelkSetHeartbeat(QWidget *parent) : OperationDialog(setHeartbeatTemplate(), parent) {
    exchange().list(kTypeList).list(kStartList).real(kFrequencyField, frequency);
    setAndCancel(kSetButton, kCancelButton, [this] { set(); });
}

bool CVelkSetHeartbeat::onInitDialog() {
    OperationDialog::onInitDialog();
    // Preselecting the first entries means set() finds a valid choice even if the user touches
    // neither list.
    setSelectedIndex(kTypeList, 0);
    setSelectedIndex(kStartList, 0);
    return false;
}

void CVelkSetHeartbeat::set() {
    if (!readFields()) return;
    const int type = selectedIndex(kTypeList);
    // A negative index means nothing is selected. Without this test the mapping below would treat
    // it as Square.
    if (type < 0) {
        report(QStringLiteral("Invalid Heartbeat Type!!"));
        return;
    }
    const int start = selectedIndex(kStartList);
    if (start < 0) {
        report(QStringLiteral("Invalid Start Type!!"));
        return;
    }
    VelkHeartbeat heartbeat{};
    // The start code runs opposite to the list: Immediately (index 0) becomes 1 and Next Cycle
    // (index 1) becomes 0.
    heartbeat.startOption = start == 0 ? 1 : 0;
    heartbeat.heartbeatType = type == 0 ? 0xE5 : 0xE7;
    heartbeat.clockSelect = 0;
    heartbeat.frequency = frequency;
    // Must come after the assignments above, because it overrides them. Square, Immediately and 10
    // on such a model gives type 4, start 0 and frequency 10: the typed frequency is kept.
    if (hasFixedHeartbeat(board)) {
        heartbeat.startOption = 0;
        heartbeat.heartbeatType = 4;
        heartbeat.clockSelect = 0;
    }
    setThenAccept(VELK_setHeartbeat(board, &heartbeat), "Invalid Frequency value!!");
}

}  // namespace velkpanel
