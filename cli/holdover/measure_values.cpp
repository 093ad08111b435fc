/*
 * Turns the typed duration and limits into seconds, and limits back into short text. Both parsers
 * share withUnit, which splits a unit off the end and reads the number before it, and they add
 * their own ranges and messages. Inside the program the values are plain seconds.
 */
#include "measure_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "values.h"

namespace velk::cli {
namespace {

struct Unit {
    const char *name;
    double seconds;
};

// The number before one of `units` (or none, when `bare` is not 0) in seconds.
std::optional<double> withUnit(const std::string &text, std::initializer_list<Unit> units, double bare) {
    std::size_t end = text.size();
    double scale = bare;
    for (const Unit &u : units) {
        const std::string name = u.name;
        // The first match wins, so a list must name "ns", "us" and "ms" before "s", which ends
        // them all. A unit alone, with no number before it, does not match.
        if (text.size() > name.size() && text.ends_with(name)) {
            end = text.size() - name.size();
            scale = u.seconds;
            break;
        }
    }
    if (!(scale > 0) || end == 0) return std::nullopt;
    const std::string number = text.substr(0, end);
    // Keeps out what strtod would accept besides: signs, exponents, hexadecimal, "inf" and leading
    // spaces.
    if (number.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    char *stop = nullptr;
    const double v = std::strtod(number.c_str(), &stop);
    // Catches a number read only in part, such as "1.2.3", which stops at the second point.
    if (stop != number.c_str() + number.size() || !std::isfinite(v)) return std::nullopt;
    return v * scale;
}

}  // namespace

double parseMeasureDuration(const std::string &text) {
    // A bare number counts as seconds, so "600" and "10m" give the same.
    const auto s = withUnit(text, {{"s", 1}, {"m", 60}, {"h", 3600}, {"d", 86400}}, 1);
    if (!s || *s < 1 || *s > 400 * 86400.0)
        throw UsageError("--duration must be from 1 s to 400 days, as seconds or with s, m, h or d (10m), not " +
                         echoed(text));
    return *s;
}

std::vector<double> parseLimits(const std::string &text) {
    std::vector<double> limits;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // No bare numbers here: the scale of 0 makes withUnit refuse them.
        const auto s = withUnit(item, {{"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1}}, 0);
        if (!s || !(*s >= 1e-9) || *s > 1000)
            throw UsageError(
                "--spec must be time errors from 1ns to 1000s, each with its unit (ns, us, ms, s), "
                "separated by commas (1us,10us), not " +
                echoed(item.empty() ? text : item));
        limits.push_back(*s);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
    return limits;
}

std::string limitText(double seconds) {
    const Unit units[] = {{"s", 1}, {"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}};
    for (const Unit &u : units) {
        // The factor lets a value that rounding left just short of a unit still use it. 0.0015 is
        // below 1 s but above 1 ms and gives "1.5ms"; ns takes whatever is left.
        if (seconds >= u.seconds * 0.9999999 || u.seconds == 1e-9) {
            char text[32];
            std::snprintf(text, sizeof text, "%.6g%s", seconds / u.seconds, u.name);
            return text;
        }
    }
    return {};
}

}  // namespace velk::cli
