/*
 * Turns the text of a field into a typed value or a message, and values back into text. Each
 * reader cuts the text to a limit, scans it with a wide type, and then narrows the result to the
 * member's type. Range checks are separate functions that the caller runs on the narrowed value.
 * An empty optional from them means the value is in range.
 */
#include "dialogkit/fields.h"

#include <cstdio>

#include "dialogkit/number_scan.h"

namespace dialogkit {
namespace {

// A shorter text is returned whole. The result is a view, so the text behind it must outlive the
// scan.
std::string_view leading(std::string_view text, std::size_t limit) { return text.substr(0, limit); }

template <class T>
FieldRead<T> failed(std::string_view message) {
    return FieldRead<T>{std::nullopt, std::string(message)};
}

template <class T>
FieldRead<T> read(T value) {
    return FieldRead<T>{value, {}};
}

std::string formatG(double value, int precision) {
    char buffer[64];
    // The g format drops trailing zeros and changes to an exponent for large values: with
    // precision 6, 0.5 stays 0.5 and 1234567 becomes 1.23457e+06.
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    return buffer;
}

std::string fillBounds(std::string_view pattern, const std::string &low, const std::string &high) {
    std::string text(pattern);
    // The pattern must contain both marks, because replace() throws when find() has found nothing.
    // The inserted numbers contain no percent sign, so the second search cannot hit the first
    // bound.
    text.replace(text.find("%1"), 2, low);
    text.replace(text.find("%2"), 2, high);
    return text;
}

}  // namespace

// Conversions between integer types below are modular (C++20), which is
// exactly how the C conversions store a wider value into a narrower member.

FieldRead<std::int16_t> readSmallInteger(std::string_view text) {
    const auto value = scan::signedDecimal(leading(text, kIntegerTextLimit));
    if (!value) return failed<std::int16_t>(messages::kEnterInteger);
    // Only the low 16 bits are kept, so 70000 becomes 70000 - 65536 = 4464 without a message.
    return read(static_cast<std::int16_t>(*value));
}

FieldRead<std::uint8_t> readByte(std::string_view text) {
    const auto value = scan::unsignedDecimal(leading(text, kIntegerTextLimit));
    if (!value) return failed<std::uint8_t>(messages::kEnterByte);
    const auto asUnsigned = static_cast<std::uint32_t>(*value);
    // The comparison is made on the low 32 bits taken as signed: 300 is refused, while 4294967295
    // counts as -1, passes, and is stored as 255.
    if (static_cast<std::int32_t>(asUnsigned) > 255) return failed<std::uint8_t>(messages::kEnterByte);
    return read(static_cast<std::uint8_t>(asUnsigned));
}

FieldRead<std::uint32_t> readCount(std::string_view text) {
    const auto value = scan::unsignedDecimal(leading(text, kIntegerTextLimit));
    if (!value) return failed<std::uint32_t>(messages::kEnterPositiveInteger);
    return read(static_cast<std::uint32_t>(*value));
}

FieldRead<std::int32_t> readInteger(std::string_view text) {
    const auto value = scan::signedDecimal(leading(text, kIntegerTextLimit));
    if (!value) return failed<std::int32_t>(messages::kEnterInteger);
    return read(static_cast<std::int32_t>(*value));
}

FieldRead<double> readReal(std::string_view text) {
    const auto value = scan::real(leading(text, kRealTextLimit));
    if (!value) return failed<double>(messages::kEnterNumber);
    return read(*value);
}

FieldRead<float> readShortReal(std::string_view text) {
    const auto value = scan::real(leading(text, kRealTextLimit));
    if (!value) return failed<float>(messages::kEnterNumber);
    // Rounded to float here, so that a later range check sees the value the member holds.
    return read(static_cast<float>(*value));
}

std::string formatSmallInteger(std::int16_t value) { return std::to_string(value); }
std::string formatByte(std::uint8_t value) { return std::to_string(value); }
std::string formatCount(std::uint32_t value) { return std::to_string(value); }
std::string formatInteger(std::int32_t value) { return std::to_string(value); }
std::string formatReal(double value) { return formatG(value, kRealPrecision); }
std::string formatShortReal(float value) { return formatG(value, kShortRealPrecision); }

std::string integerRangeMessage(const IntegerRange &range) {
    return fillBounds("Please enter an integer between %1 and %2.", std::to_string(range.min),
                      std::to_string(range.max));
}

std::string realRangeMessage(const RealRange &range, int precision) {
    return fillBounds("Please enter a number between %1 and %2.", formatG(range.min, precision),
                      formatG(range.max, precision));
}

std::optional<std::string> checkRange(std::int64_t value, const IntegerRange &range) {
    // Both bounds belong to the range: for 1 to 12, 12 passes and 13 gives the message.
    if (value < range.min || value > range.max) return integerRangeMessage(range);
    return std::nullopt;
}

std::optional<std::string> checkRange(double value, const RealRange &range, int precision) {
    if (value < range.min || value > range.max) return realRangeMessage(range, precision);
    return std::nullopt;
}

}  // namespace dialogkit
