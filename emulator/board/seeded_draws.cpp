/*
 * Derives seeds by nested mixing and shapes the engine's raw output into uniform, unit-variance
 * and near-normal draws.
 */
#include "seeded_draws.h"

namespace velk::emu {
namespace {

uint64_t splitmix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

uint64_t seedFor(uint64_t seed, uint64_t stream, uint64_t index) {
    // Mixing between the XORs keeps swapped values of stream and index from giving the same seed.
    return splitmix64(seed ^ splitmix64(stream ^ splitmix64(index)));
}

double SeededDraws::uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

// A uniform on [-1, 1) has variance 1/3, so the factor is sqrt 3.
double SeededDraws::unitStep() { return 1.7320508075688772 * symmetric(); }

double SeededDraws::nearNormal() {
    // One uniform has mean 1/2 and variance 1/12, so twelve sum to mean 6 and variance 1.
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += uniform();
    return sum - 6;
}

}  // namespace velk::emu
