/*
 * Converts command-line text to numbers and times in two stages, first the shape of the whole text
 * and then its range, throwing UsageError at the first failure. The private helpers only report
 * true or false, and the public parsers add the name of the value, the accepted range and the
 * offending text, shortened by echoed().
 */
#include "values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velk::cli {
namespace {

// Accepts ASCII digits only, whatever the locale, so signs, spaces and empty text fail.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whole text as an unsigned number in `base`; false on anything else.
bool toUnsigned(std::string_view text, int base, uint64_t &value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A number beyond 64 bits sets ec, and trailing text such as the x in "12x" leaves end short
    // of the last byte; both are refused.
    return ec == std::errc() && end == text.data() + text.size();
}

// Whole text as a finite decimal number (no sign +, no hexadecimal).
bool toFinite(std::string_view text, double &value) {
    const char *end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan" as numbers, which is why isfinite() is needed; the
    // range checks of the callers would let a NaN through.
    return !text.empty() && ec == std::errc() && stop == end && std::isfinite(value);
}

}  // namespace

namespace {

// `text` cut to at most `limit` bytes, not inside a UTF-8 character.
std::string_view cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Looks at the first byte to be dropped and steps back while it continues a character. With
    // limit 64 and a three-byte character in bytes 63 to 65, end moves from 64 to 63 and the whole
    // character goes.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

// The number in the message is the size of the whole argument: 70 ASCII bytes show as the first
// 64, then "...' (70 bytes)".
std::string echoed(std::string_view text) {
    constexpr std::size_t kShown = 64;
    const std::string_view shown = cut(text, kShown);
    if (shown.size() == text.size()) return "'" + std::string(text) + "'";
    return "'" + std::string(shown) + "...' (" + std::to_string(text.size()) + " bytes)";
}

std::string shortened(std::string_view message) {
    constexpr std::size_t kShown = 512;
    const std::string_view shown = cut(message, kShown);
    return shown.size() == message.size() ? std::string(message) : std::string(shown) + "...";
}

uint64_t parseWhole(std::string_view text, std::string_view what, uint64_t min, uint64_t max) {
    uint64_t value = 0;
    // The tests run left to right and stop at the first failure, so value is compared with the
    // limits, both inclusive, only once it has been converted.
    if (!allDigits(text) || !toUnsigned(text, 10, value) || value < min || value > max)
        throw UsageError(std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not " + echoed(text));
    return value;
}

uint64_t parseRegisterNumber(std::string_view text, std::string_view what, uint64_t max) {
    uint64_t value = 0;
    // A bare "0x" is too short to count as hexadecimal and then fails as decimal because of its x.
    // A leading zero does not mean octal: "010" is 10, and "0x10" is 16.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    const bool shaped =
        hex ? digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos : allDigits(digits);
    if (!shaped || !toUnsigned(digits, hex ? 16 : 10, value) || value > max) {
        char limit[24];
        std::snprintf(limit, sizeof limit, "0x%llX", static_cast<unsigned long long>(max));
        throw UsageError(std::string(what) + " must be a number from 0 to " + limit +
                         " (decimal, or hexadecimal after 0x), not " + echoed(text));
    }
    return value;
}

int32_t parseInt32(std::string_view text, std::string_view what) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    uint64_t magnitude = 0;
    // The negative side reaches one further: 2147483648 is accepted after a minus sign and refused
    // without one.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (!allDigits(digits) || !toUnsigned(digits, 10, magnitude) || magnitude > limit)
        throw UsageError(std::string(what) + " must be a whole number from -2147483648 to 2147483647, not " +
                         echoed(text));
    // Negating in 64 bits matters for -2147483648, whose magnitude does not fit an int32_t.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
}

double parseReal(std::string_view text, std::string_view what, double min, double max) {
    double value = 0;
    if (!toFinite(text, value) || value < min || value > max) {
        char range[96];
        std::snprintf(range, sizeof range, " must be a number from %.10g to %.10g, not ", min, max);
        throw UsageError(std::string(what) + range + echoed(text));
    }
    return value;
}

double parsePositive(std::string_view text, std::string_view what) {
    double value = 0;
    if (!toFinite(text, value) || value <= 0)
        throw UsageError(std::string(what) + " must be a number above 0, not " + echoed(text));
    return value;
}

// The limit of 366 lets the cast to 16 bits lose nothing; day 366 is accepted here without regard
// to the year.
uint16_t parseDayOfYear(std::string_view text) { return static_cast<uint16_t>(parseWhole(text, "DAY", 1, 366)); }

ClockTime parseClockTime(std::string_view text, bool fraction) {
    const std::string shape = fraction ? "HH:MM:SS[.ffffff]" : "HH:MM:SS";
    // Throws on every call, so the code after a check runs only for text that passed it.
    const auto refuse = [&](const std::string &why) {
        throw UsageError("time must be " + shape + why + ", not " + echoed(text));
    };
    const std::size_t c1 = text.find(':');
    // With no first colon the search is skipped, since c1 + 1 would wrap round to 0. A third colon
    // ends up in the seconds and fails their length or digit check.
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : text.find(':', c1 + 1);
    if (c2 == std::string_view::npos) refuse("");
    const std::string_view hh = text.substr(0, c1), mm = text.substr(c1 + 1, c2 - c1 - 1);
    std::string_view ss = text.substr(c2 + 1), ff;
    if (const std::size_t dot = ss.find('.'); dot != std::string_view::npos) {
        if (!fraction) refuse(" (whole seconds)");
        ff = ss.substr(dot + 1);
        ss = ss.substr(0, dot);
        if (ff.empty() || ff.size() > 6 || !allDigits(ff)) refuse(" (up to six digits after the point)");
    }
    // Only the hours may have a single digit: "7:05:09" passes, "7:5:09" does not.
    if (hh.empty() || hh.size() > 2 || mm.size() != 2 || ss.size() != 2 || !allDigits(hh) || !allDigits(mm) ||
        !allDigits(ss))
        refuse("");
    uint64_t h = 0, m = 0, s = 0, f = 0;
    // The results can be ignored here, because one or two checked digits always convert.
    toUnsigned(hh, 10, h);
    toUnsigned(mm, 10, m);
    toUnsigned(ss, 10, s);
    if (h > 23) refuse(" (hours 0 to 23)");
    if (m > 59) refuse(" (minutes 0 to 59)");
    if (s > 59) refuse(" (seconds 0 to 59)");
    if (!ff.empty()) {
        toUnsigned(ff, 10, f);
        // Scales the fraction to six digits by its typed length, which keeps leading zeros
        // meaningful: "25" becomes 250000 and "05" becomes 50000.
        for (std::size_t i = ff.size(); i < 6; ++i) f *= 10;
    }
    return ClockTime{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                     static_cast<uint32_t>(f)};
}

uint32_t parseTimeoutMs(std::string_view text, std::string_view what) {
    constexpr double kMaxSeconds = std::numeric_limits<uint32_t>::max() / 1000.0;
    // Rounds to the nearest millisecond, so 0.0004 becomes 0 and 1.5 becomes 1500. The upper limit
    // of 4294967.295 seconds gives 4294967295, the largest value the cast can hold.
    return static_cast<uint32_t>(std::llround(parseReal(text, what, 0, kMaxSeconds) * 1000.0));
}

}  // namespace velk::cli
