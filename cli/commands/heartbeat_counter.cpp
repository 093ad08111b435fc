#include "heartbeat_counter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace velk::cli {
namespace {

constexpr int kDividers = 65536;
// How far from the frequency a divider makes, in units in the last place,
// the text of that frequency may go: a quotient computed back from it may
// fall a hair under the divider, which truncation then takes for the one
// below.
constexpr int kNudges = 4;

}  // namespace

HeartbeatCounter::HeartbeatCounter(uint16_t model, uint8_t clockSelect)
    : rule_(heartbeatRuleOf(model)), clockSelect_(clockSelect) {}

std::optional<uint16_t> HeartbeatCounter::divider(double hz) const {
    // Truncated toward zero, a quotient from -1 to 65536 (both excluded)
    // is a divider as it is; any other wraps through the low 16 bits.
    const double quotient = heartbeatQuotient(rule_, clockSelect_, hz);
    if (!(quotient > -1.0 && quotient < kDividers)) return std::nullopt;
    const std::optional<uint16_t> d = heartbeatDivider(rule_, clockSelect_, hz);
    if (!d || madeHz(*d) <= 0) return std::nullopt;
    return d;
}

std::optional<double> HeartbeatCounter::reaching(uint16_t d) const {
    const double made = madeHz(d);
    if (!(made > 0) || !std::isfinite(made)) return std::nullopt;
    if (divider(made) == d) return made;
    // Refused as it is: a few units in the last place either side help
    // only a quotient that fell a hair under the divider.
    if (std::trunc(heartbeatQuotient(rule_, clockSelect_, made)) == d) return std::nullopt;
    for (int step = 1; step <= kNudges; ++step) {
        for (const double toward : {0.0, std::numeric_limits<double>::infinity()}) {
            double x = made;
            for (int i = 0; i < step; ++i) x = std::nextafter(x, toward);
            if (divider(x) == d) return x;
        }
    }
    return std::nullopt;
}

std::string HeartbeatCounter::typable(uint16_t d) const {
    const double x = reaching(d).value_or(madeHz(d));
    // The fewest significant digits, rounded to nearest, down or up, that
    // still get the divider; at 17 the text reads back as x exactly.
    const int magnitude = static_cast<int>(std::floor(std::log10(x)));
    for (int digits = 6; digits <= 17; ++digits) {
        const int decimals = std::max(0, digits - 1 - magnitude);
        const double scale = std::pow(10.0, decimals);
        for (const double v : {x, std::floor(x * scale) / scale, std::ceil(x * scale) / scale}) {
            char text[400];
            std::snprintf(text, sizeof text, "%.*f", decimals, v);
            if (divider(std::strtod(text, nullptr)) != d && digits < 17) continue;
            std::string shown = text;
            if (shown.find('.') != std::string::npos) {
                shown.erase(shown.find_last_not_of('0') + 1);
                if (shown.back() == '.') shown.pop_back();
            }
            return shown;
        }
    }
    return {};
}

HeartbeatCounter::Choices HeartbeatCounter::around(double hz) const {
    struct Found {
        uint16_t divider = 0;
        double hz = 0;
        bool any = false;
    } lowest, highest, below, above;
    const auto keep = [](Found &f, uint16_t d, double made, bool better) {
        if (!f.any || better) f = Found{d, made, true};
    };
    for (int i = 0; i < kDividers; ++i) {
        const auto d = static_cast<uint16_t>(i);
        if (!reaching(d)) continue;
        const double made = madeHz(d);
        keep(lowest, d, made, made < lowest.hz);
        keep(highest, d, made, made > highest.hz);
        if (made < hz) keep(below, d, made, made > below.hz);
        if (made > hz) keep(above, d, made, made < above.hz);
    }
    Choices c;
    if (lowest.any) c.lowest = typable(lowest.divider);
    if (highest.any) c.highest = typable(highest.divider);
    if (below.any) c.below = typable(below.divider);
    if (above.any) c.above = typable(above.divider);
    return c;
}

}  // namespace velk::cli
