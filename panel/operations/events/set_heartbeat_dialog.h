// CVelkSetHeartbeat, dialog 132 "Set Heartbeat": programs the heartbeat's
// type, start and frequency. Return runs Set wherever the focus is.
#pragma once

#include "operation_dialog.h"

namespace velkpanel {

class CVelkSetHeartbeat : public OperationDialog {
public:
    explicit CVelkSetHeartbeat(QWidget *parent = nullptr);

    // The type and start lists are asked for their selection.
    double frequency = 0;  // hertz

protected:
    bool onInitDialog() override;

private:
    void set();
};

}  // namespace velkpanel
