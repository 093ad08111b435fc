#include "time_error_bound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace syncwright {

std::chrono::nanoseconds defaultReferenceAccuracy(ReferenceKind kind) {
    return kind == ReferenceKind::Receiver ? kReceiverReferenceAccuracy : kTimeCodeReferenceAccuracy;
}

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
    static constexpr Unit kUnits[] = {{1e9, "s"}, {1e6, "ms"}, {1e3, "us"}, {1, "ns"}};
    const double ns = static_cast<double>(bound.error->count());
    const Unit *unit = &kUnits[3];
    for (const Unit &u : kUnits)
        if (ns >= u.nanos) {
            unit = &u;
            break;
        }
    const double v = ns / unit->nanos;
    char text[32];
    if (v < 10 && unit->nanos > 1) {
        // One decimal, rounded up; 9.95 and above becomes 10 of the unit.
        const double up = std::ceil(v * 10 - 1e-9) / 10;
        std::snprintf(text, sizeof text, up < 10 ? "%.1f %s" : "%.0f %s", up, unit->name);
    } else {
        std::snprintf(text, sizeof text, "%.0f %s", std::max(0.0, std::ceil(v - 1e-9)), unit->name);
    }
    return text;
}

}  // namespace syncwright
