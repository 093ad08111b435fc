/*
 * Shows how many satellites are tracked, using the shared position query with a VelkSatInfo record
 * as its result type. The setter takes the tracked count out of the record, and the other fields
 * are not used here.
 */
#include "get_sat_info_dialog.h"

namespace velkpanel {
namespace {

constexpr int kSatellitesField = 1022;

dialogkit::DialogTemplate getSatInfoTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{145, "Retrieve Satellite Information", {167, 132}, {
        // id                      kind                     caption                     x    y    w    h  flags
        {kPositionRetrieveButton,  ControlKind::PushButton, "Retrieve",                 25,  98,  50,  14, kTabStop},
        {kPositionCancelButton,    ControlKind::PushButton, "Cancel",                   92,  98,  50,  14, kTabStop},
        {kSatellitesField,         ControlKind::Edit,       "",                         88,  48,  40,  14, kEditField | kReadOnly},
        {kNoControlId,             ControlKind::GroupBox,   "Retrieve Satellite Info",   7,   7, 153, 118},
        {kNoControlId,             ControlKind::Label,      "Satellites Tracked",       20,  51,  64,   8},
    }};
    // clang-format on
}

}  // namespace

// Both lambdas work on the same record type that VELK_getSatInfo fills, so board and made-up
// answers reach the field through one setter. The count is widened there to the 32-bit member that
// the exchange is bound to.
CVelkGetSatInfo::CVelkGetSatInfo(QWidget *parent) : PositionQueryDialog(getSatInfoTemplate(), parent) {
    exchange().count(kSatellitesField, satellites);
    positionQuery(
        VELK_getSatInfo, "Could not retrieve Satellite info from board!!",
        [this] {
            // Zeroed first, so the fields not set here have a defined value. The remainder keeps
            // the count between 0 and 8: a draw of 26 gives 8, which fits the 8-bit field.
            VelkSatInfo info{};
            info.tracked = static_cast<uint8_t>(draw() % 9);
            return info;
        },
        [this](const VelkSatInfo &info) { satellites = info.tracked; });
}

}  // namespace velkpanel
