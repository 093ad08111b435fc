// CVelkCheckSynch, dialog 140: whether the board follows its time reference
// (ticked) or is freewheeling, asked when the dialog opens and on "Check".
#pragma once

#include "operation_dialog.h"

namespace velkpanel {

class CVelkCheckSynch : public OperationDialog {
public:
    explicit CVelkCheckSynch(QWidget *parent = nullptr);

    int synchronized = 0;  // check box 1017

private:
    void checkStatus();
};

}  // namespace velkpanel
