// CVelkGetAltitude, dialog 142: the altitude the board's receiver reports,
// in metres.
#pragma once

#include "position_query.h"

namespace velkpanel {

class CVelkGetAltitude : public PositionQueryDialog {
public:
    explicit CVelkGetAltitude(QWidget *parent = nullptr);

    float altitude = 0;  // metres, control 1021
};

}  // namespace velkpanel
