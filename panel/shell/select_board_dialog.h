// CVelkSelectBoard, dialog 144: asks at start which board to control. A
// radio button puts its board kind's device name into the field; the field's
// text at OK (or Enter) is the name. Esc keeps the last name the dialog put
// there itself; the title bar's close empties it. The only product is
// deviceName, whatever the dialog's result.
#pragma once

#include <string>

#include "dialogkit/dialog.h"

namespace velkpanel {

// A device name holds at most this many bytes; the name buffer adds its NUL.
inline constexpr int kDeviceNameMax = 19;

class CVelkSelectBoard : public dialogkit::Dialog {
public:
    explicit CVelkSelectBoard(QWidget *parent = nullptr);

    std::string deviceName;  // UTF-8

    // The device name that radio button id stands for; nullptr for any other id.
    static const char *radioDeviceName(int id);

protected:
    bool onInitDialog() override;
    void onCommand(int id) override;
    void onSystemClose() override;

private:
    // Puts radio radioId's device name into the field.
    void fillName(int radioId);
};

}  // namespace velkpanel
