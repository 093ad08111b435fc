/*
 * Shows one altitude figure, fetched through the shared position query. The constructor supplies
 * the parts that differ: the board call, the failure text, a made-up value and a setter that
 * stores the result in the member bound to the field.
 */
#include "get_altitude_dialog.h"

namespace velkpanel {
namespace {

constexpr int kAltitudeField = 1021;

dialogkit::DialogTemplate getAltitudeTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{142, "Retrieve Altitude", {200, 87}, {
        // id                      kind                     caption               x   y    w   h  flags
        {kPositionRetrieveButton,  ControlKind::PushButton, "Retrieve",           40, 55,  50, 14, kTabStop},
        {kPositionCancelButton,    ControlKind::PushButton, "Cancel",            110, 55,  50, 14, kTabStop},
        {kAltitudeField,           ControlKind::Edit,       "",                   55, 28,  60, 14, kEditField | kReadOnly},
        {kNoControlId,             ControlKind::GroupBox,   "Retrieve Altitude",   7,  7, 186, 73},
        {kNoControlId,             ControlKind::Label,      "Altitude",           20, 31,  30,  8},
        {kNoControlId,             ControlKind::Label,      "[meters]",          120, 31,  35,  8},
    }};
    // clang-format on
}

}  // namespace

// The exchange ties the member to the read-only field, and the query's setter writes that same
// member. The made-up altitude is a whole number from 1 to 100000: a draw of 250000 leaves 50000
// and gives 50001. A float holds whole numbers of this size exactly, so the cast loses nothing.
CVelkGetAltitude::CVelkGetAltitude(QWidget *parent) : PositionQueryDialog(getAltitudeTemplate(), parent) {
    exchange().shortReal(kAltitudeField, altitude);
    positionQuery(
        VELK_getAltitude, "Could not retrieve Altitude information!!",
        [this] { return static_cast<float>(draw() % 100000 + 1); }, [this](float metres) { altitude = metres; });
}

}  // namespace velkpanel
