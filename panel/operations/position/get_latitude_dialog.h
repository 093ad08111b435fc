// CVelkGetLatitude, dialog 143: the latitude the board's receiver reports,
// degrees as text with the hemisphere and minutes with fraction.
#pragma once

#include <cstdint>
#include <string>

#include "position_query.h"

namespace velkpanel {

class CVelkGetLatitude : public CoordinateDialog {
public:
    explicit CVelkGetLatitude(QWidget *parent = nullptr);
};

// The board reports a southern latitude as 180 + its value: 225 is
// "-45  (South)", 45 is " 45  (North)".
std::string latitudeText(uint16_t degrees);

}  // namespace velkpanel
