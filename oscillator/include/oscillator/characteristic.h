// A measured oscillator characteristic: the figures of one board, in the
// form of a class's (oscillator_class.h), kept in a small versioned text
// file. `velkctl holdover measure --characteristic FILE` writes it; a clock
// synchronizer given the file bounds that board's holdover with it.
//
// The file, version 1: one `key value` a line, `#` starting a comment line,
// blank lines ignored; the first other line is the format's name and
// version, then each key at most once:
//
//     velk-oscillator-characteristic 1
//     name VELKpci0 measured 2027-01-04T22:00:00Z   (optional, free text)
//     frequency_offset 4.6e-10    largest |y0| at a loss of the reference
//     aging_per_day 5e-10         largest |D|, fractional frequency per day
//     wander_per_day 1e-10        1 sigma of the frequency's random walk after a day
//     measured_seconds 600        (optional) how long the measurement ran
//
// The three figures are required, finite and not negative. Anything else (an
// unknown key, a key twice, another version) is refused, naming the line.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

#include "oscillator/oscillator_class.h"

namespace oscillator {

inline constexpr char kCharacteristicFormat[] = "velk-oscillator-characteristic";
inline constexpr int kCharacteristicVersion = 1;

struct Characteristic {
    std::string name;            // free text on one line; may be empty
    double frequencyOffset = 0;  // as OscillatorClass::frequencyOffset
    double agingPerDay = 0;      // as OscillatorClass::agingPerDay
    double wanderPerDay = 0;     // as OscillatorClass::wanderPerDay
    double measuredSeconds = 0;  // 0: not told
};

// A file that cannot be read as a characteristic; the message says where
// and why ("line 3: frequency_offset must be a number, 0 or more, not 'x'").
class CharacteristicError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes every figure to full precision, so that reading gives them back.
void writeCharacteristic(std::ostream &out, const Characteristic &c);
// Throws CharacteristicError.
Characteristic readCharacteristic(std::istream &in);
// The file at `path`; the message of an error begins with the path.
Characteristic readCharacteristicFile(const std::string &path);

// The characteristic as a class, to use wherever a class goes. Its name
// points into `c`, which must outlive it.
OscillatorClass asOscillatorClass(const Characteristic &c);
// The envelope E(t) of oscillator_class.h for this board.
double holdoverEnvelope(const Characteristic &c, double seconds);

}  // namespace oscillator
