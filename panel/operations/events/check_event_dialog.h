// CVelkCheckEvent, dialog 138 "Get Time Tag Event": waits up to the time-out
// for the oldest time tag in the board's FIFO and shows its time; "Flush
// FIFO" empties the FIFO.
#pragma once

#include <cstdint>

#include "wait_check.h"

namespace velkpanel {

inline constexpr int kFlushFifoButton = 1035;

class CVelkCheckEvent : public OperationDialog {
public:
    explicit CVelkCheckEvent(QWidget *parent = nullptr);

    int16_t days = 0;
    uint8_t hours = 0;
    uint8_t minutes = 0;
    double seconds = 0;
    uint32_t timeout = 0;  // seconds

private:
    void check();
    void demoCheck(uint32_t milliseconds);
    void flushFifo();
    void setButtonsEnabled(bool enabled);
};

}  // namespace velkpanel
