// CVelkGetSatInfo, dialog 145: how many satellites the board's receiver
// tracks.
#pragma once

#include <cstdint>

#include "position_query.h"

namespace velkpanel {

class CVelkGetSatInfo : public PositionQueryDialog {
public:
    explicit CVelkGetSatInfo(QWidget *parent = nullptr);

    uint32_t satellites = 0;  // control 1022
};

}  // namespace velkpanel
