// CVelkSimEvent, dialog 139 "Simulate Time Tag Event": each Simulate puts a
// time tag of the board's current time into its FIFO; the dialog stays open
// so events can be simulated one after another.
#pragma once

#include "operation_dialog.h"

namespace velkpanel {

class CVelkSimEvent : public OperationDialog {
public:
    explicit CVelkSimEvent(QWidget *parent = nullptr);

private:
    void simulate();
};

}  // namespace velkpanel
