// CVelkGetLongitude, dialog 146: the longitude the board's receiver reports,
// degrees as text with East or West and minutes with fraction.
#pragma once

#include <cstdint>
#include <string>

#include "position_query.h"

namespace velkpanel {

class CVelkGetLongitude : public CoordinateDialog {
public:
    explicit CVelkGetLongitude(QWidget *parent = nullptr);
};

// The board reports a western longitude as 180 + its value: 255 is
// "75   West", 179 is "179   East".
std::string longitudeText(uint16_t degrees);

}  // namespace velkpanel
