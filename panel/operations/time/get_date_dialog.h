// CVelkGetDate, dialog 136 (Date > Retrieve Gregorian Date): the board's
// calendar date, read when the dialog opens and on "Retrieve"; in
// demonstration mode the host's UTC date.
#pragma once

#include <cstdint>

#include "operation_dialog.h"

namespace velkpanel {

class CVelkGetDate : public OperationDialog {
public:
    explicit CVelkGetDate(QWidget *parent = nullptr);

    uint8_t day = 0;  // of the month
    uint8_t month = 0;
    int16_t year = 0;

private:
    void readDate();
};

}  // namespace velkpanel
