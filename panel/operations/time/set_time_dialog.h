// CVelkSetTime, dialog 130 (Time Info > Set): opens with the board's time of
// year (the host's UTC time in demonstration mode) and sets the typed one.
// Return runs "Set" whichever control has the focus.
#pragma once

#include <cstdint>

#include "operation_dialog.h"

namespace velkpanel {

class CVelkSetTime : public OperationDialog {
public:
    explicit CVelkSetTime(QWidget *parent = nullptr);

    int16_t days = 0;
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;  // whole seconds

protected:
    bool onInitDialog() override;

private:
    void setTime();
    // The year that goes with the time on boards that take one.
    uint16_t yearToSend();
};

}  // namespace velkpanel
