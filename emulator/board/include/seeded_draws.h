// Random draws that a seed fixes on every machine: std::mt19937_64, whose
// output the C++ standard fixes, turned into numbers by this file's own
// arithmetic. The standard library's distributions are left alone: their
// results differ between library versions, and a seed must give the same
// board everywhere.
#pragma once

#include <cstdint>
#include <random>

namespace velk::emu {

// One seed from a seed, a stream and an index (splitmix64's mixing): draws
// of neighbouring seeds, streams or indices are unrelated.
uint64_t seedFor(uint64_t seed, uint64_t stream, uint64_t index = 0);

class SeededDraws {
public:
    explicit SeededDraws(uint64_t seed) : engine_(seed) {}

    // Uniform on [0, 1), from the top 53 bits of one output.
    double uniform();
    // Uniform on [-1, 1).
    double symmetric() { return 2 * uniform() - 1; }
    // Mean 0, variance 1, uniform on [-sqrt 3, sqrt 3): a random walk's
    // step, whose sums over many steps are Gaussian.
    double unitStep();
    // Mean 0, variance 1, within +-6: twelve uniforms less 6, close to a
    // normal and without its unbounded tails.
    double nearNormal();

private:
    std::mt19937_64 engine_;
};

}  // namespace velk::emu
