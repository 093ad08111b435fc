/*
 * Writes an oscillator's measured figures as text and reads them back strictly. The reader takes
 * one line at a time: it drops blanks and comments, demands the format line first, then sends each
 * value through the number check into its field, and at the end looks for the required keys. The
 * first fault ends the reading with an exception, so a caller gets a whole characteristic or none.
 * The last functions hand the figures on in the form of an oscillator class.
 */
#include "oscillator/characteristic.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <string_view>

namespace oscillator {
namespace {

// A characteristic is a few lines: anything far larger is not one.
constexpr std::size_t kMaxBytes = 64 * 1024;

// Dropping a '\r' at the end lets a file with CRLF line ends read like any other. The result is a
// view into the caller's text and lives no longer than it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// What a message shows of a value: quoted and cut short.
std::string quoted(std::string_view s) {
    // A value of 40 bytes is shown whole; one of 41 is cut to 40 and ends in dots.
    constexpr std::size_t kShown = 40;
    return "'" + std::string(s.substr(0, kShown)) + (s.size() > kShown ? "...'" : "'");
}

CharacteristicError lineError(int line, const std::string &message) {
    return CharacteristicError("line " + std::to_string(line) + ": " + message);
}

// strtod needs a terminated string, hence the copy, and sets errno only on a range error, hence
// the reset. The end pointer must reach the end of the text: "5e-10x" stops before the x and is
// refused. "inf" and "nan" parse whole and fail the finite test, and "1e999" fails as out of
// range.
double figure(std::string_view key, std::string_view text, int line) {
    const std::string value(text);
    char *end = nullptr;
    errno = 0;
    const double v = value.empty() ? NAN : std::strtod(value.c_str(), &end);
    if (value.empty() || end != value.c_str() + value.size() || errno == ERANGE || !std::isfinite(v) || v < 0)
        throw lineError(line, std::string(key) + " must be a number, 0 or more, not " + quoted(text));
    return v;
}

// Control characters become spaces, so "a\nb" is written as "a b"; a newline left in would start a
// line that the reader takes for a key. The cast keeps bytes above 0x7f, such as those of UTF-8,
// from comparing as negative.
std::string oneLine(std::string text) {
    for (char &ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = ' ';
    return std::string(trimmed(text));
}

}  // namespace

void writeCharacteristic(std::ostream &out, const Characteristic &c) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s %d\n"
                  "# A measured oscillator: figures as an oscillator class gives them.\n",
                  kCharacteristicFormat, kCharacteristicVersion);
    out << text;
    if (const std::string name = oneLine(c.name); !name.empty()) out << "name " << name << '\n';
    // 17 significant digits are enough for a double to come back as the same value.
    std::snprintf(text, sizeof text,
                  "# largest |frequency offset| at a loss of the reference\n"
                  "frequency_offset %.17g\n"
                  "# largest |aging|, fractional frequency per day\n"
                  "aging_per_day %.17g\n"
                  "# 1 sigma of the frequency's random walk after a day\n"
                  "wander_per_day %.17g\n",
                  c.frequencyOffset, c.agingPerDay, c.wanderPerDay);
    out << text;
    // Zero means not told, so the line is left out, and reading then leaves the field at 0.
    if (c.measuredSeconds > 0) {
        std::snprintf(text, sizeof text, "measured_seconds %.17g\n", c.measuredSeconds);
        out << text;
    }
}

Characteristic readCharacteristic(std::istream &in) {
    Characteristic c;
    // These tell a key that was given from a field still at its default: "aging_per_day 0" counts
    // as given, a missing line does not.
    bool headed = false, offset = false, aging = false, wander = false, name = false, measured = false;
    std::string raw;
    std::size_t bytes = 0;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        // The 1 stands for the newline getline removed, so a long run of blank lines reaches the
        // limit too.
        bytes += raw.size() + 1;
        if (bytes > kMaxBytes) throw CharacteristicError("more than 64 KiB: not a characteristic");
        const std::string_view text = trimmed(raw);
        if (text.empty() || text.front() == '#') continue;
        // For "aging_per_day  5e-10" space is 13: the key is the 13 characters before it and the
        // value "5e-10" once trimmed. A key alone has an empty value, which the number check
        // refuses but a name may have.
        const std::size_t space = text.find_first_of(" \t");
        const std::string_view key = text.substr(0, space);
        const std::string_view value = space == std::string_view::npos ? "" : trimmed(text.substr(space));
        if (!headed) {
            if (key != kCharacteristicFormat)
                throw lineError(line, std::string("not a characteristic: the first line must be '") +
                                          kCharacteristicFormat + " " + std::to_string(kCharacteristicVersion) +
                                          "', not " + quoted(text));
            // Compared as text, so "01" or "1.0" is refused as well.
            if (value != std::to_string(kCharacteristicVersion))
                throw lineError(line, "version " + quoted(value) + " is not read here: this program reads version " +
                                          std::to_string(kCharacteristicVersion));
            headed = true;
            continue;
        }
        const auto once = [&](bool &seen) {
            if (seen) throw lineError(line, std::string(key) + " given twice");
            seen = true;
        };
        if (key == "name") {
            once(name);
            c.name = std::string(value);
        } else if (key == "frequency_offset") {
            once(offset);
            c.frequencyOffset = figure(key, value, line);
        } else if (key == "aging_per_day") {
            once(aging);
            c.agingPerDay = figure(key, value, line);
        } else if (key == "wander_per_day") {
            once(wander);
            c.wanderPerDay = figure(key, value, line);
        } else if (key == "measured_seconds") {
            once(measured);
            c.measuredSeconds = figure(key, value, line);
        } else {
            throw lineError(line, "unknown key " + quoted(key));
        }
    }
    // The loop also ends on a read error; asked first, so that a failed read is not reported as an
    // empty file or a missing line.
    if (in.bad()) throw CharacteristicError("reading failed");
    if (!headed) throw CharacteristicError("empty: not a characteristic");
    for (const auto &[seen, key] : {std::pair{offset, "frequency_offset"}, std::pair{aging, "aging_per_day"},
                                    std::pair{wander, "wander_per_day"}})
        if (!seen) throw CharacteristicError(std::string("no ") + key + " line");
    return c;
}

Characteristic readCharacteristicFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CharacteristicError(path + ": " + std::strerror(errno));
    try {
        return readCharacteristic(in);
    } catch (const CharacteristicError &e) {
        throw CharacteristicError(path + ": " + e.what());
    }
}

OscillatorClass asOscillatorClass(const Characteristic &c) {
    return {c.name.c_str(), c.frequencyOffset, c.agingPerDay, c.wanderPerDay};
}

// The converted class points into c only during this call, so nothing outlives the name.
double holdoverEnvelope(const Characteristic &c, double seconds) {
    return holdoverEnvelope(asOscillatorClass(c), seconds);
}

}  // namespace oscillator
