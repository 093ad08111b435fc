// CVelkSetSynch, dialog 147: tells the board to follow its time reference
// ("Synchronize") or to run free ("Freewheel"). Return anywhere runs "Set".
#pragma once

#include "operation_dialog.h"

namespace velkpanel {

class CVelkSetSynch : public OperationDialog {
public:
    // The mode list (1024) is the control itself: its sorted index is the
    // mode sent, 0 "Freewheel", 1 "Synchronize".
    explicit CVelkSetSynch(QWidget *parent = nullptr);

protected:
    bool onInitDialog() override;

private:
    void set();
};

}  // namespace velkpanel
