// Field kinds: what each reads from a text, what it stores, what it says
// when the text does not read, and how it shows a value.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "dialogkit/fields.h"

namespace {

using namespace dialogkit;

// Checks the conversions between the text of a field and its value: reading, formatting, and the
// range checks with their messages. Most reads are tables of a text and its expected result, where
// outcome() turns a number or a message into one string and failure() builds the matching string
// for a message. Reading and range checking are separate steps: a read fails only when the text
// does not give a number of its kind, and checkRange() then judges the value.
const std::string kInteger(messages::kEnterInteger);
const std::string kByte(messages::kEnterByte);
const std::string kPositive(messages::kEnterPositiveInteger);
const std::string kNumber(messages::kEnterNumber);

// The outcome of a read as one comparable value: the number, or the message.
template <class T>
std::string outcome(const FieldRead<T> &read) {
    if (!read) return "message: " + read.message;
    // The branch is chosen at compile time for the type read.
    if constexpr (std::is_floating_point_v<T>) {
        char buffer[64];
        // Nine significant digits tell any two floats apart; doubles that differ only further on
        // look the same here. Infinities and NaN come out as "inf", "-inf" and "nan".
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(*read.value));
        return buffer;
    } else {
        // A byte is promoted to int by std::to_string, so 255 gives "255" and not a character.
        return std::to_string(*read.value);
    }
}

// The prefix has to be the one that outcome() writes.
std::string failure(const std::string &message) { return "message: " + message; }

struct Case {
    std::string text;
    std::string expected;
};

TEST(Fields, SmallIntegerReadsModulo65536) {
    // Leading blanks are skipped and reading stops at the first character that does not belong, as
    // in " -5 days". The low 16 bits are kept: 32768 is 0x8000, which is -32768 when signed, and
    // the clamped value has all of them set, hence -1.
    const std::vector<Case> cases = {
        {"366", "366"},
        {" -5 days", "-5"},
        {"32767", "32767"},
        {"32768", "-32768"},
        {"-32769", "32767"},
        {"65536", "0"},
        {"99999999999999999999", "-1"},  // clamped to INT64_MAX first
        {"", failure(kInteger)},
        {"-", failure(kInteger)},
        {"ab", failure(kInteger)},
    };
    for (const auto &row : cases) EXPECT_EQ(outcome(readSmallInteger(row.text)), row.expected) << row.text;
}

TEST(Fields, ByteAcceptsWhatIsAtMost255AsSigned32Bits) {
    // The number is cut to 32 signed bits, compared with 255 only from above, and then cut to its
    // low byte. So -255, which is 0xFFFFFF01, passes and gives 1, while 256 is refused.
    const std::vector<Case> cases = {
        {"0", "0"},
        {"23", "23"},
        {"255", "255"},
        {"256", failure(kByte)},
        {"-1", "255"},
        {"-255", "1"},
        {"4294967295", "255"},  // -1 as 32 bits
        {"2147483648", "0"},    // INT32_MIN as 32 bits: accepted, low byte 0
        {"2147483647", failure(kByte)},
        {"4294967296", "0"},
        {"", failure(kByte)},
        {"ab", failure(kByte)},
    };
    for (const auto &row : cases) EXPECT_EQ(outcome(readByte(row.text)), row.expected) << row.text;
}

TEST(Fields, CountWrapsALeadingMinus) {
    // The low 32 bits are kept, so 4294967296 gives 0. The number of twenty digits exceeds 64 bits
    // and is clamped there first, which leaves all 32 low bits set.
    const std::vector<Case> cases = {
        {"300", "300"},
        {"+5", "5"},
        {"-1", "4294967295"},
        {"-4294967295", "1"},
        {"4294967295", "4294967295"},
        {"4294967296", "0"},
        {"99999999999999999999", "4294967295"},
        {"", failure(kPositive)},
        {"-", failure(kPositive)},
    };
    for (const auto &row : cases) EXPECT_EQ(outcome(readCount(row.text)), row.expected) << row.text;
}

TEST(Fields, IntegerKeepsTheLow32BitsOfStrtol) {
    // 99999999999 less 23 times 4294967296 is 1215752191. Clamping happens at 64 bits: the largest
    // value has low bits that are all ones, so -1, and the smallest has zeros, so 0. "1e3" stops
    // at the letter and gives 1.
    const std::vector<Case> cases = {
        {"8999", "8999"},
        {"-1000", "-1000"},
        {"2147483647", "2147483647"},
        {"2147483648", "-2147483648"},
        {"-2147483649", "2147483647"},
        {"99999999999", "1215752191"},
        {"99999999999999999999", "-1"},
        {"-99999999999999999999", "0"},
        {"1e3", "1"},
        {"", failure(kInteger)},
        {"abc", failure(kInteger)},
    };
    for (const auto &row : cases) EXPECT_EQ(outcome(readInteger(row.text)), row.expected) << row.text;
}

TEST(Fields, IntegerKindsReadOnlyTheFirst63Characters) {
    // 61 blanks and "12" make exactly 63 characters. One more blank cuts off the 2, and another
    // leaves only blanks, which do not read.
    EXPECT_EQ(outcome(readInteger(std::string(61, ' ') + "12")), "12");
    EXPECT_EQ(outcome(readInteger(std::string(62, ' ') + "12")), "1");
    EXPECT_EQ(outcome(readInteger(std::string(63, ' ') + "12")), failure(kInteger));
    EXPECT_EQ(outcome(readCount(std::string(63, ' ') + "12")), failure(kPositive));
    EXPECT_EQ(outcome(readByte(std::string(62, '0') + "12")), "1");
    // The sign is character 63 and the 7 is cut off, and a sign alone is not a number.
    EXPECT_EQ(outcome(readSmallInteger(std::string(62, ' ') + "-7")), failure(kInteger));
}

TEST(Fields, RealReadsTheFirst399Characters) {
    // Overflow and underflow are not failures: they give an infinity or 0. Hexadecimal is read
    // too: 0x1.8p1 is 1.5 times 2. "infi" fails as a whole, where strtod alone would take "inf"
    // and stop.
    const std::vector<Case> cases = {
        {"5.25", "5.25"},
        {"1e999", "inf"},
        {"-1e999", "-inf"},
        {"1e-999", "0"},
        {"nan", "nan"},
        {"inf", "inf"},
        {"0x1.8p1", "3"},
        {std::string(397, ' ') + "12", "12"},
        {std::string(398, ' ') + "12", "1"},
        {std::string(399, ' ') + "12", failure(kNumber)},
        {"", failure(kNumber)},
        {".", failure(kNumber)},
        {"infi", failure(kNumber)},
    };
    for (const auto &row : cases) EXPECT_EQ(outcome(readReal(row.text)), row.expected) << row.text;
}

TEST(Fields, ShortRealReadsADoubleThenRoundsToFloat) {
    EXPECT_EQ(*readShortReal("0.1").value, 0.1f);
    // The text lies slightly above FLT_MAX but nearer to it than half a step between floats, so it
    // rounds down to it.
    EXPECT_EQ(*readShortReal("3.4028235e38").value, FLT_MAX);
    EXPECT_TRUE(std::isinf(*readShortReal("1e39").value));  // beyond float, not beyond double
    // Smaller than half the least subnormal float, so it rounds to 0.
    EXPECT_EQ(*readShortReal("1e-50").value, 0.0f);
    EXPECT_EQ(readShortReal("x").message, kNumber);
}

TEST(Fields, FormatsAreThoseOfPrintf) {
    EXPECT_EQ(formatSmallInteger(-5), "-5");
    EXPECT_EQ(formatByte(255), "255");
    EXPECT_EQ(formatCount(4294967295u), "4294967295");
    // Written as a difference because 2147483648 does not fit an int.
    EXPECT_EQ(formatInteger(-2147483647 - 1), "-2147483648");

    // Doubles are shown with up to 15 significant digits, without trailing zeros.
    const std::vector<std::pair<double, std::string>> reals = {
        {0.0, "0"},      {5.25, "5.25"},
        {0.1, "0.1"},    {1.0 / 3, "0.333333333333333"},
        {1e20, "1e+20"}, {123456789012345678.0, "1.23456789012346e+17"},
        {1e-5, "1e-05"}, {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto &[value, text] : reals) EXPECT_EQ(formatReal(value), text);
    EXPECT_EQ(formatReal(-std::numeric_limits<double>::quiet_NaN()), "-nan");

    // Floats are shown with up to six significant digits, which hides that 123.4f is not exactly
    // 123.4.
    EXPECT_EQ(formatShortReal(123.4f), "123.4");
    EXPECT_EQ(formatShortReal(1234567.8f), "1.23457e+06");
    EXPECT_EQ(formatShortReal(30.5f), "30.5");
}

TEST(Fields, ShownValuesReadBackUnchanged) {
    for (double value : {0.1, 1.0 / 3, 1e300, -2.5e-300, 86399.999}) {
        const double again = *readReal(formatReal(value)).value;
        // Fifteen digits do not fix a double exactly, so a relative error is allowed: 1/3 comes
        // back about 3.3e-16 too small, and the tolerance for it is about 3.3e-15.
        EXPECT_NEAR(again, value, std::abs(value) * 1e-14);
    }
    // Integers have to come back exactly, including both ends of the 16-bit range.
    for (int value : {-32768, -1, 0, 366, 32767}) {
        EXPECT_EQ(*readSmallInteger(formatSmallInteger(static_cast<std::int16_t>(value))).value, value);
    }
}

TEST(Fields, RangeMessagesShowTheBounds) {
    EXPECT_EQ(integerRangeMessage({0, 23}), "Please enter an integer between 0 and 23.");
    EXPECT_EQ(integerRangeMessage({1, 2147483647}), "Please enter an integer between 1 and 2147483647.");
    EXPECT_EQ(integerRangeMessage({-999, 999}), "Please enter an integer between -999 and 999.");
    EXPECT_EQ(realRangeMessage({0, 60}), "Please enter a number between 0 and 60.");
    EXPECT_EQ(realRangeMessage({0.1, 1e20}), "Please enter a number between 0.1 and 1e+20.");
    // Real bounds appear in the format of shown values, with up to 15 digits.
    EXPECT_EQ(realRangeMessage({1.0 / 3, 2}), "Please enter a number between 0.333333333333333 and 2.");
}

TEST(Fields, RangeChecksIncludeTheBounds) {
    const IntegerRange hours{0, 23};
    EXPECT_EQ(checkRange(0, hours), std::nullopt);
    EXPECT_EQ(checkRange(23, hours), std::nullopt);
    EXPECT_EQ(checkRange(24, hours), integerRangeMessage(hours));
    EXPECT_EQ(checkRange(-1, hours), integerRangeMessage(hours));

    const RealRange seconds{0, 60};
    EXPECT_EQ(checkRange(60.0, seconds), std::nullopt);
    EXPECT_EQ(checkRange(60.000001, seconds), realRangeMessage(seconds));
    EXPECT_EQ(checkRange(std::numeric_limits<double>::infinity(), seconds), realRangeMessage(seconds));
    // Every ordered comparison with NaN is false, so it counts as neither below nor above the
    // bounds and passes.
    EXPECT_EQ(checkRange(std::numeric_limits<double>::quiet_NaN(), seconds), std::nullopt);
}

}  // namespace
