// A small dialog in the style of the programs' dialogs, with one control of
// each kind, whose hooks record what happened and can be told what to do.
#pragma once

#include <QList>
#include <cstdint>
#include <optional>

#include "dialogkit/dialog.h"

namespace sample {

using namespace dialogkit;

// Describes a dialog as a table of controls and binds it to plain members, so that tests can drive
// it and read back what happened. The ids in the table are the link: the constructor's exchange
// ties each field id to a member, and tests address controls by the same ids. The overridden hooks
// count or record each call first and then, depending on the switches a test has set, pass it on
// to Dialog.
inline DialogTemplate sampleTemplate() {
    // clang-format off
    return DialogTemplate{500, "Sample Settings", {200, 130}, {
        // id          kind                       caption        x    y    w    h  flags
        {1000,         ControlKind::Edit,         "",            45,  20,  45,  14, kEditField},
        {1003,         ControlKind::Edit,         "",           135,  20,  45,  14, kEditField},
        {1002,         ControlKind::Edit,         "",            45,  40,  45,  14, kEditField | kReadOnly},
        {1006,         ControlKind::DropDownList, "",           135,  40,  50,  40, kTabStop,
                                                                {"Synchronize", "Freewheel", "hold"}},
        {1027,         ControlKind::RadioButton,  "PCI",         15,  60,  40,  10, kGroup},
        {1028,         ControlKind::RadioButton,  "DEMO",        60,  60,  40,  10},
        {1017,         ControlKind::CheckBox,     "Enabled",    110,  60,  60,  10, kTabStop},
        {1040,         ControlKind::RadioButton,  "Slow",        15,  72,  40,  10, kGroup},
        {1041,         ControlKind::RadioButton,  "Fast",        60,  72,  40,  10},
        {1004,         ControlKind::PushButton,   "Set",         40, 105,  50,  14, kTabStop},
        {1005,         ControlKind::PushButton,   "Cancel",     110, 105,  50,  14, kTabStop},
        {kNoControlId, ControlKind::GroupBox,     "Sample Fields", 7,  7, 186,  90},
        {kNoControlId, ControlKind::Label,        "Days",        15,  25,  17,   8},
        {kNoControlId, ControlKind::Label,        "Hours",      100,  25,  20,   8},
        {kNoControlId, ControlKind::Label,        "&Seconds",    15,  45,  29,   8},
        {kNoControlId, ControlKind::Label,        "Mode",       100,  45,  30,   8},
    }};
    // clang-format on
}

class SampleDialog : public Dialog {
public:
    // The members have their default values before this body runs, so a new dialog starts from 45,
    // 13 and 5.25. A different template must still suit the ids bound here.
    explicit SampleDialog(const DialogTemplate &dialogTemplate = sampleTemplate()) : Dialog(dialogTemplate) {
        exchange()
            .smallInteger(1000, days)
            .byte(1003, hours, IntegerRange{0, 23})
            .real(1002, seconds)
            .list(1006, mode)
            .checkBox(1017, enabled);
    }

    // Members.
    std::int16_t days = 45;
    // Bound with the range 0 to 23, narrower than the type's 0 to 255.
    std::uint8_t hours = 13;
    double seconds = 5.25;
    int mode = 0;
    int enabled = 1;

    // What the hooks do.
    bool takeReturn = false;
    // Set the switches before the dialog initialises; onInitDialog reads them only then.
    bool endInInit = false;
    std::optional<int> focusInInit;
    bool keepOpenOnSystemClose = false;

    // What the hooks saw.
    int inits = 0;
    int returnPresses = 0;
    int systemCloses = 0;
    // Command ids in order of arrival, repeats included.
    QList<int> commands;

protected:
    // Returns true only when it has placed the focus itself. With endInInit set it leaves before
    // the base class initialisation, though the call is still counted.
    bool onInitDialog() override {
        ++inits;
        if (endInInit) {
            report(QStringLiteral("Could not do it!!"));
            reject();
            return false;
        }
        Dialog::onInitDialog();
        if (focusInInit) {
            focusControl(*focusInInit);
            return true;
        }
        return false;
    }
    void onCommand(int id) override {
        // Recorded before the base class acts, so the id is in the list whatever handling it leads
        // to.
        commands.append(id);
        Dialog::onCommand(id);
    }
    // The base class is not called; takeReturn alone decides the answer, false by default.
    bool onReturnKey() override {
        ++returnPresses;
        return takeReturn;
    }
    // A refused close is counted too, so systemCloses tells of requests, not of dialogs closed.
    void onSystemClose() override {
        ++systemCloses;
        if (!keepOpenOnSystemClose) Dialog::onSystemClose();
    }
};

}  // namespace sample
