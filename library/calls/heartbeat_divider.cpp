/*
 * Turns a heartbeat frequency into the 16-bit divider a board's counter takes, by the rule of its
 * model family. heartbeatDivider picks the rule; each one divides a clock by the frequency, cuts
 * the quotient to 16 bits and may refuse the result. An empty result means refused, while 0 can be
 * a real divider.
 */
#include "heartbeat_divider.h"

namespace velk {
namespace {

// Truncates toward zero to a signed 32-bit value and keeps its low 16 bits
// (two's complement). Quotients outside the signed 32-bit range, infinities
// and NaN give 0.
uint16_t low16OfTruncated(double quotient) {
    // The bounds lie one beyond the 32-bit limits because truncation brings 2147483647.9 back into
    // range. NaN fails both comparisons, so the negated test catches it too.
    if (!(quotient > -2147483649.0 && quotient < 2147483648.0)) return 0;
    const int32_t whole = static_cast<int32_t>(quotient);
    return static_cast<uint16_t>(static_cast<uint32_t>(whole));
}

// The limits keep the quotient between 3 and 65534, so no high bits are lost. Only multiples of 3
// pass: 100000 Hz gives 30 and is accepted, 300000 Hz gives 10 and is refused.
std::optional<uint16_t> threeMHz(double f) {
    if (f > 1000000.0 || f < 45.7771) return std::nullopt;
    const uint16_t d = low16OfTruncated(3000000.0 / f);
    if (d % 3 != 0) return std::nullopt;
    return d;
}

std::optional<uint16_t> oneKHz(double f) {
    if (f > 500.0 || f < 0.0152593) return std::nullopt;
    const uint16_t d = low16OfTruncated(1000.0 / f);
    // The range test already keeps numeric quotients at 2 or more; this also refuses the 0 that
    // NaN turns into.
    if (d < 2) return std::nullopt;
    return d;
}

std::optional<uint16_t> selectable(uint8_t clockSelect, double f) {
    // Without this test the lookup's 0 Hz would lead to 65536, whose low 16 bits, 0, would pass as
    // a divider.
    if (clockSelect > 3) return std::nullopt;
    const double clock = selectableClockHz(clockSelect);
    // The divider is the distance below 65536: with the 10 MHz clock, 1000 Hz needs 10000 counts
    // and gives 55536.
    const uint16_t d = low16OfTruncated(65536.0 - clock / f);
    if (clockSelect == 1) {
        // On the 3 MHz clock, 750000 Hz needs 4 counts and gives 65532, the highest value
        // accepted.
        if (d < 3 || d > 65532 || d % 3 != 0) return std::nullopt;
    } else if (d == 65535) {
        // 65535 stands for a single count, as when the frequency equals the clock itself.
        return std::nullopt;
    }
    return d;
}

}  // namespace

double selectableClockHz(uint8_t clockSelect) {
    static constexpr double kClocks[] = {10000000.0, 3000000.0, 1000000.0, 1000.0};
    return clockSelect < 4 ? kClocks[clockSelect] : 0.0;
}

std::optional<uint16_t> heartbeatDivider(HeartbeatRule rule, uint8_t clockSelect, double frequency) {
    switch (rule) {
    case HeartbeatRule::ThreeMHz: return threeMHz(frequency);
    case HeartbeatRule::OneKHz: return oneKHz(frequency);
    // This family has no range test and always yields a value: 1280 Hz gives 1000.
    case HeartbeatRule::OnePoint28MHz: return low16OfTruncated(1280000.0 / frequency);
    case HeartbeatRule::SelectableClock: return selectable(clockSelect, frequency);
    }
    return std::nullopt;
}

}  // namespace velk
