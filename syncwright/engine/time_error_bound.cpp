/*
 * Supplies default accuracies for the kinds of reference, works out which kind a board has, and
 * words an error bound for people. The wording rounds up, so the text does not understate the
 * error.
 */
#include "time_error_bound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace syncwright {

std::chrono::nanoseconds defaultReferenceAccuracy(ReferenceKind kind) {
    return kind == ReferenceKind::Receiver ? kReceiverReferenceAccuracy : kTimeCodeReferenceAccuracy;
}

// Only "not supported" proves there is no receiver. Other failures give nullopt, leaving the kind
// undecided.
std::optional<ReferenceKind> referenceKindOfBoard(VelkBoard *board) {
    VelkSatInfo satellites{};
    const VelkStatus status = VELK_getSatInfo(board, &satellites);
    if (status == VELK_SUCCESS) return ReferenceKind::Receiver;
    if (status == VELK_NOT_SUPPORTED) return ReferenceKind::TimeCode;
    return std::nullopt;
}

std::string describeBound(const TimeErrorBound &bound) {
    if (!bound.known()) return "unknown";
    struct Unit {
        double nanos;
        const char *name;
    };
    static constexpr Unit kUnits[] = {{1, "ns"}, {1e3, "us"}, {1e6, "ms"}, {1e9, "s"}};
    const double ns = std::max(0.0, static_cast<double>(bound.error->count()));
    std::size_t u = 0;
    while (u + 1 < std::size(kUnits) && ns >= kUnits[u + 1].nanos) ++u;
    double v = ns / kUnits[u].nanos;
    // Whole numbers from 10 of a unit on, tenths below (but of nanoseconds);
    // rounding up may reach the next unit: 999.2 us is 1.0 ms.
    const bool tenths = v < 10 && u > 0;
    // 1230 ns is 1.23 us, shown as 1.3 us. 9950 ns rounds up to 10.0, which the format below
    // prints as "10 us". The 1e-9 keeps floating-point noise from adding a step.
    double shown = tenths ? std::ceil(v * 10 - 1e-9) / 10 : std::ceil(v - 1e-9);
    if (shown >= 1000 && u + 1 < std::size(kUnits)) {
        ++u;
        shown = std::ceil(shown / 100 - 1e-9) / 10;
    }
    char text[32];
    std::snprintf(text, sizeof text, shown < 10 && u > 0 ? "%.1f %s" : "%.0f %s", std::max(0.0, shown), kUnits[u].name);
    return text;
}

}  // namespace syncwright
