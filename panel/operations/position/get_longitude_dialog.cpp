/*
 * Turns the board's longitude record into a minutes value and a degrees text marked East or West,
 * using the same shared query as latitude.
 */
#include "get_longitude_dialog.h"

#include <array>
#include <cstdio>

namespace velkpanel {

std::string longitudeText(uint16_t degrees) {
    std::array<char, 16> text{};  // "65355   West" at most
    // The boundary belongs to the west: 180 reads "0   West".
    if (degrees >= 180)
        std::snprintf(text.data(), text.size(), "%d   West", degrees - 180);
    else
        std::snprintf(text.data(), text.size(), "%d   East", degrees);
    return text.data();
}

CVelkGetLongitude::CVelkGetLongitude(QWidget *parent) : CoordinateDialog(146, "Retrieve Longitude", parent) {
    positionQuery(
        VELK_getLongitude, "Could not retrieve Longitude information!!",
        [this] {
            VelkPosition position{};
            // Minutes are drawn before degrees, the reverse of latitude; swapping them changes
            // which random number each gets.
            position.minutes = static_cast<float>(draw() % 99 + 1);
            position.degrees = static_cast<uint16_t>(draw() % 999 + 1);
            return position;
        },
        [this](const VelkPosition &position) {
            minutes = position.minutes;
            degreesText = longitudeText(position.degrees);
        });
}

}  // namespace velkpanel
