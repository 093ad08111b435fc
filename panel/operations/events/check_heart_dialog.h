// CVelkCheckHeart, dialog 148 "Get Heartbeat Event": waits up to the
// time-out for the next heartbeat interrupt.
#pragma once

#include "wait_check.h"

namespace velkpanel {

inline constexpr int kHeartbeatCheckBox = 1033;

class CVelkCheckHeart : public InterruptCheckDialog {
public:
    explicit CVelkCheckHeart(QWidget *parent = nullptr);
};

}  // namespace velkpanel
