// The scanners must accept exactly the texts, and keep exactly the values,
// that the C library's sscanf does. Each table row is checked against
// sscanf itself, and so is a large set of generated texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dialogkit/number_scan.h"

namespace {

using dialogkit::scan::real;
using dialogkit::scan::signedDecimal;
using dialogkit::scan::unsignedDecimal;

// What sscanf reads, as an optional.
std::optional<int> sscanfInt(const std::string &text) {
    int value = 0;
    if (std::sscanf(text.c_str(), "%d", &value) != 1) return std::nullopt;
    return value;
}
std::optional<short> sscanfShort(const std::string &text) {
    short value = 0;
    if (std::sscanf(text.c_str(), "%hd", &value) != 1) return std::nullopt;
    return value;
}
std::optional<unsigned> sscanfUnsigned(const std::string &text) {
    unsigned value = 0;
    if (std::sscanf(text.c_str(), "%u", &value) != 1) return std::nullopt;
    return value;
}
std::optional<double> sscanfDouble(const std::string &text) {
    double value = 0;
    if (std::sscanf(text.c_str(), "%lf", &value) != 1) return std::nullopt;
    return value;
}

std::optional<int> ours32(const std::string &text) {
    const auto value = signedDecimal(text);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}
std::optional<short> ours16(const std::string &text) {
    const auto value = signedDecimal(text);
    if (!value) return std::nullopt;
    return static_cast<short>(*value);
}
std::optional<unsigned> oursUnsigned(const std::string &text) {
    const auto value = unsignedDecimal(text);
    if (!value) return std::nullopt;
    return static_cast<unsigned>(*value);
}

// Same value to the bit, NaNs compared by sign only.
bool sameReal(const std::optional<double> &a, const std::optional<double> &b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (std::isnan(*a) || std::isnan(*b))
        return std::isnan(*a) && std::isnan(*b) && std::signbit(*a) == std::signbit(*b);
    return std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

std::string show(const std::optional<double> &value) {
    if (!value) return "no number";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", *value);
    return buffer;
}

void expectSameAsSscanf(const std::string &text) {
    EXPECT_EQ(ours32(text), sscanfInt(text)) << "%d of \"" << text << '"';
    EXPECT_EQ(ours16(text), sscanfShort(text)) << "%hd of \"" << text << '"';
    EXPECT_EQ(oursUnsigned(text), sscanfUnsigned(text)) << "%u of \"" << text << '"';
    const auto ourReal = real(text);
    const auto theirReal = sscanfDouble(text);
    EXPECT_TRUE(sameReal(ourReal, theirReal))
        << "%lf of \"" << text << "\": ours " << show(ourReal) << ", sscanf " << show(theirReal);
}

struct IntegerCase {
    const char *text;
    std::optional<std::int64_t> strtolValue;
    std::optional<std::uint64_t> strtoulValue;
};

constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kUint64Max = std::numeric_limits<std::uint64_t>::max();

const std::vector<IntegerCase> kIntegerCases = {
    {"0", 0, 0u},
    {"42", 42, 42u},
    {"  \t\n\v\f\r42", 42, 42u},  // every C blank is skipped
    {"+7x", 7, 7u},               // the rest of the text is ignored
    {"12 34", 12, 12u},
    {"-1", -1, kUint64Max},  // a minus on strtoul wraps
    {"", std::nullopt, std::nullopt},
    {"   ", std::nullopt, std::nullopt},
    {"-", std::nullopt, std::nullopt},
    {"+", std::nullopt, std::nullopt},
    {"- 5", std::nullopt, std::nullopt},
    {"abc", std::nullopt, std::nullopt},
    {"0x10", 0, 0u},  // decimal only: "0" then 'x' ends it
    {"9223372036854775807", kInt64Max, 9223372036854775807u},
    {"9223372036854775808", kInt64Max, 9223372036854775808u},  // strtol clamps
    {"-9223372036854775808", kInt64Min, 9223372036854775808u},
    {"-9223372036854775809", kInt64Min, 9223372036854775807u},
    {"18446744073709551615", kInt64Max, kUint64Max},
    {"18446744073709551616", kInt64Max, kUint64Max},  // strtoul clamps
    {"-18446744073709551616", kInt64Min, kUint64Max},
    {"99999999999999999999999999", kInt64Max, kUint64Max},
};

TEST(NumberScan, IntegersFollowStrtolAndStrtoul) {
    for (const auto &row : kIntegerCases) {
        EXPECT_EQ(signedDecimal(row.text), row.strtolValue) << '"' << row.text << '"';
        EXPECT_EQ(unsignedDecimal(row.text), row.strtoulValue) << '"' << row.text << '"';
        expectSameAsSscanf(row.text);
    }
}

struct RealCase {
    const char *text;
    std::optional<double> value;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

const std::vector<RealCase> kRealCases = {
    {"2.5", 2.5},
    {"  2.5kg", 2.5},
    {"-.5", -0.5},
    {"5.", 5.0},
    {"+.5e-1", 0.05},
    {"1.2.3", 1.2},
    {"-0", -0.0},
    {"1e", 1.0},  // an exponent letter without digits is left over
    {"1e+", 1.0},
    {"1E2", 100.0},
    {"0e", 0.0},
    {"", std::nullopt},
    {"  ", std::nullopt},
    {".", std::nullopt},
    {"-.", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"e5", std::nullopt},
    {"x", std::nullopt},
    {"nan", kNaN},
    {"-NaN", -kNaN},
    {"nan(12)", kNaN},
    {"na", std::nullopt},
    {"inf", kInf},
    {"-Inf", -kInf},
    {"infx", kInf},
    {"infinity", kInf},
    {"INFINITYx", kInf},
    {"infi", std::nullopt},  // once "inf" is followed by 'i', all of "infinity" must come
    {"infinit", std::nullopt},
    {"0x1.8p1", 3.0},
    {"0X10", 16.0},
    {"0x1p", 1.0},
    {"0x.8", 0.5},
    {"0x", std::nullopt},  // the prefix alone
    {"0xg", std::nullopt},
    {"0x.", 0.0},  // collected "0x." converts as its "0"
    {"1e999", kInf},
    {"-1e999", -kInf},
    {"1e99999999999999999999", kInf},
    {"0x1p99999", kInf},
    {"1e-999", 0.0},
    {"1e-320", 9.99988867182683e-321},  // subnormal
    {"4.9e-324", 4.9406564584124654e-324},
    {"1.7976931348623157e308", 1.7976931348623157e308},
    {"1.7976931348623159e308", kInf},
    {"0.1", 0.1},
};

TEST(NumberScan, RealsFollowScanfAndStrtod) {
    for (const auto &row : kRealCases) {
        EXPECT_TRUE(sameReal(real(row.text), row.value))
            << '"' << row.text << "\": got " << show(real(row.text)) << ", want " << show(row.value);
        expectSameAsSscanf(row.text);
    }
}

// Texts built from the characters that matter to the scanners, in every
// kind of order, all read as sscanf reads them.
TEST(NumberScan, GeneratedTextsReadAsSscanfReadsThem) {
    const std::string alphabet = " +-0123456789.eEpPxXaAfFnNiItTyY(";
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 14);
    for (int i = 0; i < 40000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
        expectSameAsSscanf(text);
        if (HasFailure()) return;  // one bad text says enough
    }
}

// Long digit strings: correct rounding of decimal mantissas, and integers
// far beyond 64 bits.
TEST(NumberScan, LongDigitStringsReadAsSscanfReadsThem) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> exponent(-340, 320);
    for (int i = 0; i < 2000; ++i) {
        std::string text = (i % 2 ? "-" : "");
        for (int n = 1 + i % 40; n > 0; --n) text += static_cast<char>('0' + digit(random));
        if (i % 3 == 0) text.insert(text.size() / 2 + 1, ".");
        if (i % 4 != 0) text += "e" + std::to_string(exponent(random));
        expectSameAsSscanf(text);
        if (HasFailure()) return;
    }
}

}  // namespace
