// The number fields of the dialogs against the C library's own conversions:
// the integer scans must give exactly strtol's and strtoul's value (or none
// where they convert nothing); the real scan exactly what sscanf's "%lf"
// stores, and strtod's value wherever it reads one; each field kind what
// its scanf conversion stores from the field's leading characters.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "dialogkit/fields.h"
#include "dialogkit/number_scan.h"

namespace {

using namespace dialogkit;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Whether the text's number is written in hexadecimal ("0x" after blanks and sign).
bool hexadecimal(const std::string &text) {
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) return false;
    if (text[i] == '+' || text[i] == '-') ++i;
    return i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
}

// The same double, both NaN with the same sign, or, for a hexadecimal number
// among the subnormals, one unit in the last place apart: there glibc
// sometimes rounds down where the correctly rounded result is one up.
bool sameReal(double ours, double theirs, bool hex) {
    if (std::isnan(ours) || std::isnan(theirs))
        return std::isnan(ours) && std::isnan(theirs) && std::signbit(ours) == std::signbit(theirs);
    if (bitsOf(ours) == bitsOf(theirs)) return true;
    const bool subnormal = std::fabs(ours) <= DBL_MIN && std::fabs(theirs) <= DBL_MIN;
    const uint64_t a = bitsOf(ours), b = bitsOf(theirs);
    return hex && subnormal && std::signbit(ours) == std::signbit(theirs) && (a > b ? a - b : b - a) == 1;
}

void checkIntegers(const std::string &text) {
    char *end = nullptr;
    const long asLong = std::strtol(text.c_str(), &end, 10);
    const bool longRead = end != text.c_str();
    const auto ours = scan::signedDecimal(text);
    require(ours.has_value() == longRead && (!ours || *ours == asLong));

    const unsigned long asUnsigned = std::strtoul(text.c_str(), &end, 10);
    const bool unsignedRead = end != text.c_str();
    const auto oursUnsigned = scan::unsignedDecimal(text);
    require(oursUnsigned.has_value() == unsignedRead && (!oursUnsigned || *oursUnsigned == asUnsigned));
}

void checkReal(const std::string &text) {
    const bool hex = hexadecimal(text);
    const auto ours = scan::real(text);
    double scanned = 0;
    const bool scanRead = std::sscanf(text.c_str(), "%lf", &scanned) == 1;
    require(ours.has_value() == scanRead && (!ours || sameReal(*ours, scanned, hex)));
    if (ours) {
        char *end = nullptr;
        const double converted = std::strtod(text.c_str(), &end);
        require(end != text.c_str() && sameReal(*ours, converted, hex));
    }
}

// Each field kind against its conversion on the characters the field reads.
void checkFields(const std::string &text) {
    const std::string integerText = text.substr(0, kIntegerTextLimit);
    int asInt = 0;
    short asShort = 0;
    unsigned asUnsigned = 0;
    const bool intRead = std::sscanf(integerText.c_str(), "%d", &asInt) == 1;
    const bool shortRead = std::sscanf(integerText.c_str(), "%hd", &asShort) == 1;
    const bool unsignedRead = std::sscanf(integerText.c_str(), "%u", &asUnsigned) == 1;

    const auto integer = readInteger(text);
    require(integer.value.has_value() == intRead && (!integer || *integer.value == asInt));
    const auto small = readSmallInteger(text);
    require(small.value.has_value() == shortRead && (!small || *small.value == asShort));
    const auto count = readCount(text);
    require(count.value.has_value() == unsignedRead && (!count || *count.value == asUnsigned));
    // A byte is a "%u" that, taken as an int, is at most 255.
    const bool byteRead = unsignedRead && static_cast<int>(asUnsigned) <= 255;
    const auto byte = readByte(text);
    require(byte.value.has_value() == byteRead && (!byte || *byte.value == static_cast<uint8_t>(asUnsigned)));

    const std::string realText = text.substr(0, kRealTextLimit);
    double asDouble = 0;
    const bool doubleRead = std::sscanf(realText.c_str(), "%lf", &asDouble) == 1;
    const bool hex = hexadecimal(realText);
    const auto real = readReal(text);
    require(real.value.has_value() == doubleRead && (!real || sameReal(*real.value, asDouble, hex)));
    const auto shortReal = readShortReal(text);
    require(shortReal.value.has_value() == doubleRead &&
            (!shortReal || sameReal(*shortReal.value, static_cast<float>(asDouble), hex)));
    // A field that does not read says why.
    require(integer || !integer.message.empty());
    require(real || !real.message.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    // The C functions read up to a NUL, and so do the scans: a NUL can start no number.
    const std::string text(reinterpret_cast<const char *>(data), size);
    checkIntegers(text);
    checkReal(text);
    checkFields(text);
    return 0;
}
