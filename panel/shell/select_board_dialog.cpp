#include "select_board_dialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QValidator>

#include "panel_ids.h"

namespace velkpanel {
namespace {

using dialogkit::ControlKind;
using dialogkit::kEditField;
using dialogkit::kGroup;
using dialogkit::kNoControlId;
using dialogkit::kTabStop;

// The name travels as bytes in a 20-byte buffer: beside the field's limit of
// 19 characters, text that would take more than 19 bytes in UTF-8 is refused
// as it is typed or pasted.
class Utf8LengthValidator final : public QValidator {
public:
    Utf8LengthValidator(int maxBytes, QObject *parent) : QValidator(parent), maxBytes_(maxBytes) {}
    State validate(QString &input, int &) const override {
        return input.toUtf8().size() <= maxBytes_ ? Acceptable : Invalid;
    }

private:
    int maxBytes_;
};

dialogkit::DialogTemplate selectBoardTemplate() {
    // The descriptive line is wider than its 132 units (up to the group box's
    // edge): fonts wider than the one the layout was drawn in need the room.
    // clang-format off
    return dialogkit::DialogTemplate{kSelectBoardDialogId, "Select Timing Board", {216, 135}, {
        // id                kind                      caption        x    y    w    h  flags
        {kSelectPciRadio,    ControlKind::RadioButton, "PCI",         25,  40,  27,  10, kGroup},
        {kSelectCpciRadio,   ControlKind::RadioButton, "cPCI/PMC",    25,  55,  50,  10},
        {kSelectPc104Radio,  ControlKind::RadioButton, "PC-104",     115,  40,  39,  10},
        {kSelectDemoRadio,   ControlKind::RadioButton, "DEMO",       115,  55,  37,  10},
        {kSelectNameEdit,    ControlKind::Edit,        "",            75,  85, 106,  14, kEditField, {},
                                                                                       kDeviceNameMax},
        {kSelectOkButton,    ControlKind::PushButton,  "OK",          82, 115,  50,  14, kTabStop},
        {kNoControlId,       ControlKind::GroupBox,    "Board Select", 7,   7, 202,  65},
        {kNoControlId,       ControlKind::Label,       "Select the timing board product to control.",
                                                                      13,  22, 190,   8},
        {kNoControlId,       ControlKind::Label,       "Device Name:", 25,  88,  46,   8},
    }};
    // clang-format on
}

}  // namespace

CVelkSelectBoard::CVelkSelectBoard(QWidget *parent) : Dialog(selectBoardTemplate(), parent) {
    exchange().text(kSelectNameEdit, deviceName);
    if (auto *edit = controlAs<QLineEdit>(kSelectNameEdit))
        edit->setValidator(new Utf8LengthValidator(kDeviceNameMax, edit));
    // A radio checked by other means than a click (arrow keys, a screen
    // reader's action) fills the field as a click does.
    for (int id : {kSelectPciRadio, kSelectCpciRadio, kSelectPc104Radio, kSelectDemoRadio}) {
        if (auto *radio = controlAs<QAbstractButton>(id))
            connect(radio, &QAbstractButton::toggled, this, [this, id](bool checked) {
                if (checked) fillName(id);
            });
    }
}

void CVelkSelectBoard::fillName(int radioId) {
    // Whatever was typed gives way to the board kind's name.
    deviceName = radioDeviceName(radioId);
    showFields();
}

const char *CVelkSelectBoard::radioDeviceName(int id) {
    switch (id) {
    case kSelectPciRadio: return "VELKpci0";
    case kSelectCpciRadio: return "VELKcpci0";
    case kSelectPc104Radio: return "VELKisa0";
    case kSelectDemoRadio: return "DEMO";
    default: return nullptr;
    }
}

bool CVelkSelectBoard::onInitDialog() {
    // Replaces the usual initialisation: PCI is preselected, and the focus
    // goes to the first tab stop, the name field.
    deviceName = radioDeviceName(kSelectPciRadio);
    checkRadioButton(kSelectPciRadio, kSelectDemoRadio, kSelectPciRadio);
    showFields();
    return false;
}

void CVelkSelectBoard::onCommand(int id) {
    if (radioDeviceName(id) != nullptr) {
        // A click on the radio already checked fills the field again too.
        fillName(id);
        return;
    }
    if (id == kSelectOkButton) {
        readFields();
        onOk();
        return;
    }
    Dialog::onCommand(id);
}

void CVelkSelectBoard::onSystemClose() {
    deviceName.clear();
    Dialog::onSystemClose();
}

}  // namespace velkpanel
