/*
 * Answers questions about a board model from a constant table searched by code. A caller takes a
 * ModelFacts reference from modelFacts and hands it to the two clock functions; counts divided by
 * hertz is the heartbeat period in seconds.
 */
#include "model_facts.h"

namespace velk::emu {
namespace {

using C = CounterClock;

//   code    counter           year   receiver  fpga
constexpr ModelFacts kModels[] = {
    {0x7000, C::Selectable, true, false, true}, {0x7100, C::Selectable, true, true, true},
    {0x9051, C::ThreeMHz, false, false, false}, {0x9052, C::OneKHz, false, false, false},
    {0x9053, C::OneKHz, false, false, false},   {0x9054, C::OnePoint28MHz, false, false, false},
    {0x9070, C::ThreeMHz, false, true, false},  {0x9072, C::OneKHz, false, true, false},
    {0x9150, C::ThreeMHz, false, false, true},  {0x9151, C::ThreeMHz, false, false, true},
    {0x9152, C::OneKHz, false, false, true},    {0x9153, C::OneKHz, false, false, true},
    {0x9170, C::ThreeMHz, false, true, true},   {0x9172, C::OneKHz, false, true, true},
};

constexpr ModelFacts kOtherModel = {0, C::ThreeMHz, false, false, false};

}  // namespace

const ModelFacts &modelFacts(uint16_t code) {
    for (const ModelFacts &m : kModels)
        if (m.code == code) return m;
    // Table and fallback are both static, so the reference stays valid for the whole run. The
    // fallback's code is 0, not the code asked for.
    return kOtherModel;
}

double counterClockHz(const ModelFacts &facts, uint8_t clockSelect) {
    switch (facts.counter) {
    case C::ThreeMHz: return 3e6;
    case C::OneKHz: return 1e3;
    case C::OnePoint28MHz: return 1.28e6;
    case C::Selectable: {
        static constexpr double kClocks[] = {10e6, 3e6, 1e6, 1e3};
        // Selects of 4 and above give 0, so a caller must test before dividing.
        return clockSelect < 4 ? kClocks[clockSelect] : 0.0;
    }
    }
    return 0.0;
}

double heartbeatCounts(const ModelFacts &facts, uint16_t divider) {
    // On the selectable clock a divider of 55536 leaves 10000 counts, 1 ms at 10 MHz.
    return facts.counter == C::Selectable ? 65536.0 - divider : divider;
}

}  // namespace velk::emu
