// Reading a number at the start of a text the way the C library's scanf
// conversions "%d", "%u" and "%lf" read it, without scanf itself.
//
// Common rules: white space (blank, tab, new line, vertical tab, form feed,
// carriage return) before the number is skipped; the number ends at the first
// character that cannot belong to it; whatever follows is ignored; a text
// without a number gives no value.
//
// The results are those of glibc on a 64-bit Linux (long is 64 bits):
//
// - Integers: scanf hands the collected sign and digits to strtol ("%d",
//   "%hd") or strtoul ("%u") and then stores the 64-bit result cut to the
//   width of the destination. So these functions return the 64-bit strtol /
//   strtoul value, and the caller cuts it:
//     strtol:  clamps to [INT64_MIN, INT64_MAX] on overflow;
//     strtoul: a leading minus negates modulo 2^64; a magnitude above
//              UINT64_MAX gives UINT64_MAX whatever the sign.
//   For example "%d" of "99999999999" stores 1215752191 (the low 32 bits),
//   "%d" of "99999999999999999999" stores -1 (low bits of INT64_MAX) and of
//   "-99999999999999999999" stores 0 (low bits of INT64_MIN).
//
// - Reals: scanf first collects the longest text that can start a number
//   (sign, "nan", "inf" / "infinity", "0x" hexadecimal with "p" exponent,
//   decimal digits with one point and an "e" exponent), fails on some
//   incomplete forms ("0x" alone, "infi", "na"), then converts the collected
//   text with strtod, which may use only a prefix of it ("1e+" is 1, "0x." is
//   0). Huge exponents give an infinity, tiny ones zero or a subnormal.
//   Conversion is correctly rounded, as glibc's is, with one known
//   exception on glibc's side: a hexadecimal number landing among the
//   subnormals with more bits than fit is, rarely, rounded down by glibc
//   2.36 where correct rounding goes up; here it is rounded correctly.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dialogkit::scan {

// "%d" / "%hd": the strtol value of the number at the start of text.
std::optional<std::int64_t> signedDecimal(std::string_view text);

// "%u": the strtoul value of the number at the start of text.
std::optional<std::uint64_t> unsignedDecimal(std::string_view text);

// "%lf": the value of the number at the start of text.
std::optional<double> real(std::string_view text);

}  // namespace dialogkit::scan
