// CVelkSetMatch, dialog 133 "Set Match Time": opens on the board's time
// (the host's UTC time in demonstration mode) and programs the match time.
// Return runs Set wherever the focus is.
#pragma once

#include <cstdint>

#include "operation_dialog.h"

namespace velkpanel {

class CVelkSetMatch : public OperationDialog {
public:
    explicit CVelkSetMatch(QWidget *parent = nullptr);

    // The match type list is asked for its selection.
    double seconds = 0;
    int16_t days = 0;
    uint8_t hours = 0;
    uint8_t minutes = 0;

protected:
    bool onInitDialog() override;

private:
    // The time to start from; false when the board's time could not be read.
    bool takeCurrentTime();
    void set();
};

}  // namespace velkpanel
