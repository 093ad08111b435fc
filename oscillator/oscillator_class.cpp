#include "oscillator/oscillator_class.h"

#include <cmath>

namespace oscillator {
namespace {

// Vendors' data sheets of disciplined timing cards and oscillator modules
// give these holdovers over 24 h: about 0.6-10 ms for a temperature-
// compensated crystal (TCXO), 10-80 us for an oven-controlled one (OCXO),
// 1-5 us for rubidium. Each row is the worst board of its class, so that its
// envelope at 24 h is the top of that range; a board drawn from the class
// falls anywhere below it.
//
//   class     |y0| at loss   aging        wander (1 sigma, a day)   E(24 h)
//   tcxo      9.5e-8         3e-9/day     1e-8                      9.98 ms
//   ocxo      4.5e-10        5e-10/day    1e-10                     76.9 us
//   rubidium  3e-11          1.7e-12/day  1.4e-11                   4.96 us
//
// - tcxo: a crystal compensated to +-0.1 ppm over temperature is left at up
//   to 0.1 ppm by the room's swings when the reference goes, and wanders on
//   with them; it ages by about 1 ppm a year.
// - ocxo: an oven holds the crystal within parts in 1e10 of where discipline
//   left it; data sheets give aging of 5e-10 a day or better.
// - rubidium: a few parts in 1e11 at the loss, aging of 5e-11 a month.
//
// The envelope is dominated by y0 for the first hours of every class; the
// wander and the aging take over later, most for rubidium.
constexpr OscillatorClass kClasses[] = {
    {"tcxo", 9.5e-8, 3e-9, 1e-8},
    {"ocxo", 4.5e-10, 5e-10, 1e-10},
    {"rubidium", 3e-11, 5e-11 / 30, 1.4e-11},
};

}  // namespace

std::span<const OscillatorClass> oscillatorClasses() { return kClasses; }

const OscillatorClass *findOscillatorClass(std::string_view name) {
    for (const OscillatorClass &c : kClasses)
        if (name == c.name) return &c;
    return nullptr;
}

double agingPerSecond(const OscillatorClass &c) { return c.agingPerDay / kSecondsPerDay; }

double wanderRate(const OscillatorClass &c) { return c.wanderPerDay / std::sqrt(kSecondsPerDay); }

double wanderSigma(const OscillatorClass &c, double seconds) {
    return seconds > 0 ? wanderRate(c) * std::sqrt(seconds * seconds * seconds / 3) : 0;
}

double holdoverEnvelope(const OscillatorClass &c, double seconds) {
    if (!(seconds > 0)) return 0;
    return c.frequencyOffset * seconds + agingPerSecond(c) * seconds * seconds / 2 +
           kWanderQuantile * wanderSigma(c, seconds);
}

}  // namespace oscillator
