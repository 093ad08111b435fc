/*
 * Turns the board's latitude record into a minutes value and a degrees text with its hemisphere.
 * The shared query fetches or makes up the record, and the last lambda converts it for display.
 */
#include "get_latitude_dialog.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace velkpanel {

std::string latitudeText(uint16_t degrees) {
    // 14 characters and the NUL: a raw value of 10180 or more shows cut, never written past it.
    std::array<char, 15> text{};
    // snprintf returns the length it wanted, not what it wrote: 10180 wants the 15 characters of
    // "-10000  (South)" but only 14 fit.
    const int wanted = degrees >= 180 ? std::snprintf(text.data(), text.size(), "-%d  (South)", degrees - 180)
                                      : std::snprintf(text.data(), text.size(), " %d  (North)", degrees);
    // Also turns a negative error return into an empty text.
    const int kept = std::clamp(wanted, 0, static_cast<int>(text.size()) - 1);
    return std::string(text.data(), static_cast<std::size_t>(kept));
}

CVelkGetLatitude::CVelkGetLatitude(QWidget *parent) : CoordinateDialog(143, "Retrieve Latitude", parent) {
    positionQuery(
        VELK_getLatitude, "Could not receive Latitude Information!!",
        [this] {
            VelkPosition position{};
            // Gives 1 to 999, so both hemispheres turn up.
            position.degrees = static_cast<uint16_t>(draw() % 999 + 1);
            position.minutes = static_cast<float>(draw() % 99 + 1);
            return position;
        },
        [this](const VelkPosition &position) {
            minutes = position.minutes;
            degreesText = latitudeText(position.degrees);
        });
}

}  // namespace velkpanel
