// Reading command-line values: strict, whole-text conversions that either
// give a value in range or throw UsageError with a message naming the value.
// Numbers are decimal ("061" is 61); register numbers may be 0x hexadecimal.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velk::cli {

// A refused command line: exit status 2 with this message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A time of day as typed: HH:MM:SS, with a fraction of up to six digits
// where allowed.
struct ClockTime {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint32_t micros = 0;  // the fraction, in microseconds

    double secondsWithFraction() const { return seconds + micros / 1e6; }
};

// `text` as a message shows it: quoted, and cut after its first 64 bytes
// (at a whole character) with the size of the rest, so a huge argument is
// not echoed back whole.
std::string echoed(std::string_view text);
// A message cut after its first 512 bytes, for messages that may hold an
// argument as typed.
std::string shortened(std::string_view message);

// `what` names the value in messages ("DAY", "--count").
uint64_t parseWhole(std::string_view text, std::string_view what, uint64_t min, uint64_t max);
// Decimal, or hexadecimal after 0x.
uint64_t parseRegisterNumber(std::string_view text, std::string_view what, uint64_t max);
int32_t parseInt32(std::string_view text, std::string_view what);
// A finite decimal number in [min, max].
double parseReal(std::string_view text, std::string_view what, double min, double max);
// A positive finite number.
double parsePositive(std::string_view text, std::string_view what);
// Day of year, 1 to 366.
uint16_t parseDayOfYear(std::string_view text);
ClockTime parseClockTime(std::string_view text, bool fraction);
// Seconds (fraction allowed) to whole milliseconds that fit 32 bits.
uint32_t parseTimeoutMs(std::string_view text, std::string_view what);

}  // namespace velk::cli
