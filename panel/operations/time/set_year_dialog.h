// CVelkSetYear, dialog 137 (Date > Set Year): sets the board's year. Return
// runs "Set" whichever control has the focus.
#pragma once

#include <cstdint>

#include "operation_dialog.h"

namespace velkpanel {

class CVelkSetYear : public OperationDialog {
public:
    explicit CVelkSetYear(QWidget *parent = nullptr);

    int16_t year = 0;

private:
    void setYear();
};

}  // namespace velkpanel
