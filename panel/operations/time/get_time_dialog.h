// CVelkGetTime, dialog 131 (Time Info > Retrieve): the board's time of year,
// read when the dialog opens and on "Retrieve"; in demonstration mode the
// host's UTC time.
#pragma once

#include <cstdint>

#include "operation_dialog.h"

namespace velkpanel {

class CVelkGetTime : public OperationDialog {
public:
    explicit CVelkGetTime(QWidget *parent = nullptr);

    int16_t days = 0;
    uint8_t hours = 0;
    uint8_t minutes = 0;
    double seconds = 0;  // within the minute, with fraction

private:
    void readTime();
};

}  // namespace velkpanel
