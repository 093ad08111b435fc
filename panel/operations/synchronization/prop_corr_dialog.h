// CVelkPropCorr, dialog 141: sets the board's propagation delay correction
// in microseconds. The library checks the range for the board's model.
// Return anywhere runs "Set".
#pragma once

#include <cstdint>

#include "operation_dialog.h"

namespace velkpanel {

class CVelkPropCorr : public OperationDialog {
public:
    explicit CVelkPropCorr(QWidget *parent = nullptr);

    int32_t correction = 0;  // microseconds, field 1019

private:
    void set();
};

}  // namespace velkpanel
