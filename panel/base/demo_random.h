// The pseudo-random generator of demonstration mode: a 32-bit linear
// congruential generator whose values are bits 16 to 30 of each new state
// (0 to 32767). Its sequence for a seed is fixed, so demonstration values
// are reproducible in tests.
#pragma once

#include <cstdint>

namespace velkpanel {

class DemoRandom {
public:
    void seed(uint32_t seed) { state_ = seed; }
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_ = 1;
};

}  // namespace velkpanel
