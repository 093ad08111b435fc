// CVelkCheckMatch, dialog 135 "Check For Match Time": waits up to the
// time-out for the board to reach the match time.
#pragma once

#include "wait_check.h"

namespace velkpanel {

inline constexpr int kMatchCheckBox = 1010;

class CVelkCheckMatch : public InterruptCheckDialog {
public:
    explicit CVelkCheckMatch(QWidget *parent = nullptr);
};

}  // namespace velkpanel
