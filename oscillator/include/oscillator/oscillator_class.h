// Oscillator classes and their holdover envelopes: how far a board's time can
// run from the reference's once the reference is lost.
//
// A free-running oscillator's time error is modelled as
//
//     x(t) = x0 + y0 t + D t^2 / 2 + w(t)
//
// t the seconds since the loss, x0 the error at the loss, y0 the frequency
// offset at the loss, D the aging (fractional frequency per second) and w the
// time error of a random walk of frequency: the frequency wanders by
// q sqrt(t) (1 sigma), and w, its integral, by q sqrt(t^3 / 3).
//
// A class bounds |y0| and |D| and gives q. Its envelope at t,
//
//     E(t) = |y0|max t + |D|max t^2 / 2 + kWanderQuantile q sqrt(t^3 / 3),
//
// holds |x(t) - x0| for any board of the class with probability
// kEnvelopeProbability at every t: y0 and D never pass their limits, and a
// Gaussian wander passes 3.29 sigma with probability 0.1 %.
#pragma once

#include <span>
#include <string_view>

namespace oscillator {

inline constexpr double kSecondsPerDay = 86400;
// The probability that the envelope holds a board's time error, and the
// two-sided quantile of the normal distribution it asks of the wander.
inline constexpr double kEnvelopeProbability = 0.999;
inline constexpr double kWanderQuantile = 3.2905;

struct OscillatorClass {
    const char *name;
    double frequencyOffset;  // largest |y0| at the loss
    double agingPerDay;      // largest |D|, in fractional frequency per day
    double wanderPerDay;     // 1 sigma of the frequency's random walk after a day (q sqrt(one day))
};

// The classes, best last: tcxo, ocxo, rubidium.
std::span<const OscillatorClass> oscillatorClasses();
// The class called `name`; null when there is none.
const OscillatorClass *findOscillatorClass(std::string_view name);

// D's limit in fractional frequency per second.
double agingPerSecond(const OscillatorClass &c);
// q: the frequency's random walk grows as q sqrt(seconds).
double wanderRate(const OscillatorClass &c);
// 1 sigma of w at `seconds` since the loss.
double wanderSigma(const OscillatorClass &c, double seconds);
// E(t) in seconds at `seconds` since the loss (0 before it).
double holdoverEnvelope(const OscillatorClass &c, double seconds);

}  // namespace oscillator
