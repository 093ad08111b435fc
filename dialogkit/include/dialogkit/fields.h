// The kinds of data field a dialog exchanges with its members: how a member's
// value is shown as text, how a field's text is read back, and the message
// the user sees when it does not read or is out of range.
//
// Pure C++: no user interface here, so every rule is tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dialogkit {

enum class FieldKind {
    SmallInteger,  // std::int16_t
    Byte,          // std::uint8_t
    Count,         // std::uint32_t
    Integer,       // std::int32_t
    Real,          // double
    ShortReal,     // float
    Text,          // std::string
    CheckBox,      // int, 0 or 1
    List,          // selected index, -1 for none
};

namespace messages {
inline constexpr std::string_view kEnterInteger = "Please enter an integer.";
inline constexpr std::string_view kEnterByte = "Please enter an integer between 0 and 255.";
inline constexpr std::string_view kEnterPositiveInteger = "Please enter a positive integer.";
inline constexpr std::string_view kEnterNumber = "Please enter a number.";
}  // namespace messages

// Only this many leading characters of a field take part in reading it.
inline constexpr std::size_t kIntegerTextLimit = 63;
inline constexpr std::size_t kRealTextLimit = 399;

// The outcome of reading one field: a value, or the message saying why not.
template <class T>
struct FieldRead {
    std::optional<T> value;
    std::string message;

    explicit operator bool() const { return value.has_value(); }
};

// Reading: the number at the start of the text (see number_scan.h), cut to
// the member's type as the C conversion stores it.
FieldRead<std::int16_t> readSmallInteger(std::string_view text);  // "%hd", modulo 65536
FieldRead<std::uint8_t> readByte(std::string_view text);          // "%u" as int32 <= 255, low 8 bits
FieldRead<std::uint32_t> readCount(std::string_view text);        // "%u"
FieldRead<std::int32_t> readInteger(std::string_view text);       // "%d"
FieldRead<double> readReal(std::string_view text);                // "%lf"
FieldRead<float> readShortReal(std::string_view text);            // "%lf", then to float

// Showing.
std::string formatSmallInteger(std::int16_t value);  // "%hd"
std::string formatByte(std::uint8_t value);          // "%u"
std::string formatCount(std::uint32_t value);        // "%u"
std::string formatInteger(std::int32_t value);       // "%d"
std::string formatReal(double value);                // "%.*g", precision 15
std::string formatShortReal(float value);            // "%.*g", precision 6

// Significant digits of a real shown in a field or a range message.
inline constexpr int kRealPrecision = 15;
inline constexpr int kShortRealPrecision = 6;

struct IntegerRange {
    std::int64_t min;
    std::int64_t max;
};

struct RealRange {
    double min;
    double max;
};

// "Please enter an integer between %1 and %2." with the bounds in decimal.
std::string integerRangeMessage(const IntegerRange &range);
// "Please enter a number between %1 and %2." with the bounds to precision digits.
std::string realRangeMessage(const RealRange &range, int precision = kRealPrecision);

// The message when value lies outside range, nothing when inside. A NaN is
// never below nor above a bound, so it passes.
std::optional<std::string> checkRange(std::int64_t value, const IntegerRange &range);
std::optional<std::string> checkRange(double value, const RealRange &range, int precision = kRealPrecision);

}  // namespace dialogkit
