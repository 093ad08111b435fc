#include "dialogkit/number_scan.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace dialogkit::scan {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A cursor over the text that reads end of text as a character no number holds.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    void advance() { ++pos_; }
    void skipBlanks() {
        while (!atEnd() && isBlank(text_[pos_])) ++pos_;
    }
    // Consumes the letters of word (compared in lower case); false when one is missing.
    bool expectLetters(std::string_view word) {
        for (char want : word) {
            if (atEnd() || lower(text_[pos_]) != want) return false;
            ++pos_;
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Sign and digits of an integer conversion; the magnitude saturates at UINT64_MAX.
struct IntegerToken {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool overflow = false;
};

std::optional<IntegerToken> integerToken(std::string_view text) {
    Cursor in(text);
    in.skipBlanks();
    IntegerToken token;
    if (in.peek() == '-' || in.peek() == '+') {
        token.negative = in.peek() == '-';
        in.advance();
    }
    bool anyDigit = false;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    while (isDigit(in.peek())) {
        const auto digit = static_cast<std::uint64_t>(in.peek() - '0');
        if (token.magnitude > (kMax - digit) / 10)
            token.overflow = true;
        else
            token.magnitude = token.magnitude * 10 + digit;
        anyDigit = true;
        in.advance();
    }
    if (!anyDigit) return std::nullopt;
    return token;
}

// ---- reals ----------------------------------------------------------------

enum class RealForm { Decimal, Hexadecimal, NotANumber, Infinity };

// What scanf collects for "%lf" before it converts: the sign and the rest.
struct RealToken {
    bool negative = false;
    RealForm form = RealForm::Decimal;
    std::string body;  // digits, point and exponent as collected, without sign and "0x"
};

// Mirrors the collection loop of glibc's scanf for floating conversions.
std::optional<RealToken> realToken(std::string_view text) {
    Cursor in(text);
    in.skipBlanks();
    if (in.atEnd()) return std::nullopt;
    RealToken token;
    if (in.peek() == '-' || in.peek() == '+') {
        token.negative = in.peek() == '-';
        in.advance();
        if (in.atEnd()) return std::nullopt;
    }
    if (lower(in.peek()) == 'n') {
        if (!in.expectLetters("nan")) return std::nullopt;
        token.form = RealForm::NotANumber;
        return token;
    }
    if (lower(in.peek()) == 'i') {
        if (!in.expectLetters("inf")) return std::nullopt;
        // Once an 'i' follows "inf", the whole "infinity" must follow.
        if (lower(in.peek()) == 'i' && !in.expectLetters("inity")) return std::nullopt;
        token.form = RealForm::Infinity;
        return token;
    }

    char exponentChar = 'e';
    bool gotDigit = false;
    bool gotDot = false;
    bool gotExponent = false;
    if (in.peek() == '0') {
        in.advance();
        if (lower(in.peek()) == 'x') {
            in.advance();
            token.form = RealForm::Hexadecimal;
            exponentChar = 'p';
        } else {
            token.body += '0';
            gotDigit = true;
        }
    }
    const bool hex = token.form == RealForm::Hexadecimal;
    for (; !in.atEnd(); in.advance()) {
        const char c = in.peek();
        if (isDigit(c) || (!gotExponent && hex && isHexDigit(c))) {
            token.body += c;
            gotDigit = true;
        } else if (gotExponent && token.body.back() == exponentChar && (c == '-' || c == '+')) {
            token.body += c;
        } else if (gotDigit && !gotExponent && lower(c) == exponentChar) {
            token.body += exponentChar;
            gotExponent = gotDot = true;
        } else if (!gotDot && c == '.') {
            token.body += c;
            gotDot = true;
        } else {
            break;
        }
    }
    // Nothing after the sign, or "0x" with nothing after it: no number.
    if (token.body.empty()) return std::nullopt;
    return token;
}

// The part of a collected body that strtod converts: the mantissa (digits with
// at most one point, at least one digit) and the exponent when digits follow
// its letter.
struct RealParts {
    std::string mantissa;
    std::string exponent;  // optional sign and digits; empty when absent
};

std::optional<RealParts> strtodParts(const std::string &body, bool hex) {
    RealParts parts;
    std::size_t i = 0;
    bool anyDigit = false;
    for (; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '.') {
            parts.mantissa += c;
        } else if (hex ? isHexDigit(c) : isDigit(c)) {
            parts.mantissa += c;
            anyDigit = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return std::nullopt;
    if (i < body.size()) {  // body[i] is the exponent letter
        std::size_t j = i + 1;
        std::string exponent;
        if (j < body.size() && (body[j] == '-' || body[j] == '+')) {
            if (body[j] == '-') exponent += '-';
            ++j;
        }
        const std::size_t digitsStart = j;
        while (j < body.size() && isDigit(body[j])) exponent += body[j++];
        if (j > digitsStart) parts.exponent = exponent;
    }
    return parts;
}

// Where the first non-zero digit of a mantissa stands, as a power of the radix
// plus the exponent: non-negative means the value is 1 or more. Saturates.
long long magnitudeOrder(const RealParts &parts, bool hex) {
    long long order = 0;
    const auto point = parts.mantissa.find('.');
    const long long integerDigits = static_cast<long long>(point == std::string::npos ? parts.mantissa.size() : point);
    long long index = 0;
    for (char c : parts.mantissa) {
        if (c == '.') continue;
        if (c != '0') break;
        ++index;
    }
    order = (integerDigits - 1 - index) * (hex ? 4 : 1);
    long long exponent = 0;
    for (char c : parts.exponent) {
        if (isDigit(c) && exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
    }
    if (!parts.exponent.empty() && parts.exponent.front() == '-') exponent = -exponent;
    return order + exponent;
}

double convert(const RealParts &parts, bool hex) {
    std::string text = parts.mantissa;
    if (!parts.exponent.empty()) text += (hex ? "p" : "e") + parts.exponent;
    double value = 0.0;
    const auto format = hex ? std::chars_format::hex : std::chars_format::general;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (result.ec == std::errc::result_out_of_range) {
        // The value is beyond the doubles: strtod gives infinity for a large
        // one and zero for a tiny one.
        return magnitudeOrder(parts, hex) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> signedDecimal(std::string_view text) {
    const auto token = integerToken(text);
    if (!token) return std::nullopt;
    constexpr auto kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (token->negative) {
        if (token->overflow || token->magnitude > kMaxPositive + 1) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(0 - token->magnitude);  // wraps to the negative value
    }
    if (token->overflow || token->magnitude > kMaxPositive) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(token->magnitude);
}

std::optional<std::uint64_t> unsignedDecimal(std::string_view text) {
    const auto token = integerToken(text);
    if (!token) return std::nullopt;
    if (token->overflow) return std::numeric_limits<std::uint64_t>::max();
    return token->negative ? 0 - token->magnitude : token->magnitude;
}

std::optional<double> real(std::string_view text) {
    const auto token = realToken(text);
    if (!token) return std::nullopt;
    double magnitude = 0.0;
    switch (token->form) {
    case RealForm::NotANumber: magnitude = std::numeric_limits<double>::quiet_NaN(); break;
    case RealForm::Infinity: magnitude = std::numeric_limits<double>::infinity(); break;
    case RealForm::Hexadecimal: {
        // "0x" without a hexadecimal digit after it converts as the "0" before the x.
        const auto parts = strtodParts(token->body, true);
        magnitude = parts ? convert(*parts, true) : 0.0;
        break;
    }
    case RealForm::Decimal: {
        const auto parts = strtodParts(token->body, false);
        if (!parts) return std::nullopt;  // "." alone
        magnitude = convert(*parts, false);
        break;
    }
    }
    return token->negative ? std::copysign(magnitude, -1.0) : magnitude;
}

}  // namespace dialogkit::scan
