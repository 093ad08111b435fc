// The heartbeat counter of each board model: the divider the library sends
// for a frequency, the frequencies it refuses, and the frequency the board
// makes of a divider. Pure and header-only, so that velkctl, which reaches
// the library through its public API alone, checks a frequency by the same
// rules the library programs it by.
#pragma once

#include <cstdint>
#include <optional>

namespace velk {

enum class HeartbeatRule : uint8_t {
    ThreeMHz,         // 3,000,000 / f
    OneKHz,           // 1000 / f
    OnePoint28MHz,    // 1,280,000 / f
    SelectableClock,  // 65536 - clock / f
};

// The rule of a model's family; a code outside the model table counts at
// 3 MHz.
constexpr HeartbeatRule heartbeatRuleOf(uint16_t model) {
    switch (model) {
    case 0x7000:
    case 0x7100: return HeartbeatRule::SelectableClock;
    case 0x9052:
    case 0x9053:
    case 0x9072:
    case 0x9152:
    case 0x9153:
    case 0x9172: return HeartbeatRule::OneKHz;
    case 0x9054: return HeartbeatRule::OnePoint28MHz;
    default: return HeartbeatRule::ThreeMHz;
    }
}

// Counter clock in hertz of the selectable-clock family (0..3), or 0.
constexpr double selectableClockHz(uint8_t clockSelect) {
    constexpr double kClocks[] = {10000000.0, 3000000.0, 1000000.0, 1000.0};
    return clockSelect < 4 ? kClocks[clockSelect] : 0.0;
}

// The counter clock of `rule`; `clockSelect` matters for the selectable
// clock only.
constexpr double heartbeatClockHz(HeartbeatRule rule, uint8_t clockSelect) {
    switch (rule) {
    case HeartbeatRule::ThreeMHz: return 3000000.0;
    case HeartbeatRule::OneKHz: return 1000.0;
    case HeartbeatRule::OnePoint28MHz: return 1280000.0;
    case HeartbeatRule::SelectableClock: return selectableClockHz(clockSelect);
    }
    return 0.0;
}

// The quotient whose truncation is the divider, in double precision.
constexpr double heartbeatQuotient(HeartbeatRule rule, uint8_t clockSelect, double frequency) {
    const double ticks = heartbeatClockHz(rule, clockSelect) / frequency;
    return rule == HeartbeatRule::SelectableClock ? 65536.0 - ticks : ticks;
}

namespace heartbeat_detail {

// Truncates toward zero to a signed 32-bit value and keeps its low 16 bits
// (two's complement). Quotients outside the signed 32-bit range, infinities
// and NaN give 0.
constexpr uint16_t low16OfTruncated(double quotient) {
    if (!(quotient > -2147483649.0 && quotient < 2147483648.0)) return 0;
    const auto whole = static_cast<int32_t>(quotient);
    return static_cast<uint16_t>(static_cast<uint32_t>(whole));
}

}  // namespace heartbeat_detail

// The divider the library sends for `frequency`, or nothing when a test of
// the family refuses it.
constexpr std::optional<uint16_t> heartbeatDivider(HeartbeatRule rule, uint8_t clockSelect, double frequency) {
    const uint16_t d = heartbeat_detail::low16OfTruncated(heartbeatQuotient(rule, clockSelect, frequency));
    switch (rule) {
    case HeartbeatRule::ThreeMHz:
        if (frequency > 1000000.0 || frequency < 45.7771 || d % 3 != 0) return std::nullopt;
        return d;
    case HeartbeatRule::OneKHz:
        if (frequency > 500.0 || frequency < 0.0152593 || d < 2) return std::nullopt;
        return d;
    case HeartbeatRule::OnePoint28MHz: return d;
    case HeartbeatRule::SelectableClock:
        if (clockSelect > 3) return std::nullopt;
        if (clockSelect == 1 ? d < 3 || d > 65532 || d % 3 != 0 : d == 65535) return std::nullopt;
        return d;
    }
    return std::nullopt;
}

// Counter clock ticks in one heartbeat period of `divider`: the divider, or
// on the selectable clock the count from the divider up to 65536.
constexpr double heartbeatTicks(HeartbeatRule rule, uint16_t divider) {
    return rule == HeartbeatRule::SelectableClock ? 65536.0 - divider : divider;
}

// The frequency the board makes with `divider`; 0 for a divider of no
// period (0 on the dividing rules).
constexpr double heartbeatHz(HeartbeatRule rule, uint8_t clockSelect, uint16_t divider) {
    const double ticks = heartbeatTicks(rule, divider);
    return ticks > 0 ? heartbeatClockHz(rule, clockSelect) / ticks : 0.0;
}

}  // namespace velk
