/*
 * Builds the one-line status text from the board's state, the time since its reference was lost
 * and the error bound.
 */
#include "bound_status.h"

namespace syncwright {

std::string describeElapsed(std::chrono::nanoseconds elapsed) {
    using namespace std::chrono;
    // Negative spans count as 0 s. Each unit lasts until two of the next are full: 119 s stays
    // "119 s", 120 s becomes "2 min".
    const auto s = std::max<int64_t>(0, floor<seconds>(elapsed).count());
    if (s < 120) return std::to_string(s) + " s";
    if (s < 2 * 3600) return std::to_string(s / 60) + " min";
    if (s < 2 * 86400) return std::to_string(s / 3600) + " h";
    return std::to_string(s / 86400) + " d";
}

std::string boundStatusText(BoardState state, std::chrono::nanoseconds sinceReferenceLost,
                            const TimeErrorBound &bound) {
    std::string text = nameOf(state);
    const bool afterLoss = state == BoardState::Holdover || state == BoardState::Unlocked;
    if (afterLoss && sinceReferenceLost > std::chrono::nanoseconds::zero())
        text += ", reference lost " + describeElapsed(sinceReferenceLost) + " ago";
    // In holdover the bound is mentioned even when it is unknown.
    if (bound.known() || state == BoardState::Holdover) text += ", error bound " + describeBound(bound);
    return text;
}

}  // namespace syncwright
