// The emulated board's model facts: the same hardware, model for model, as
// the library's model table describes, and shown in the status line.
#include <cstdint>

#include <gtest/gtest.h>

#include "emulated_board.h"
#include "emulator_fixture.h"
#include "heartbeat_rules.h"
#include "model_facts.h"
#include "models.h"
#include "wire_client.h"

namespace {

using velk::emu::CounterClock;
using velk::emu::modelFacts;
using velk::emutest::statusField;
using velk::testing::EmulatorFixture;

// Translates the library's rule into the emulator's own enum, so that two tables with separate
// types can be compared directly.
CounterClock counterOf(velk::HeartbeatRule rule) {
    switch (rule) {
    case velk::HeartbeatRule::ThreeMHz: return CounterClock::ThreeMHz;
    case velk::HeartbeatRule::OneKHz: return CounterClock::OneKHz;
    case velk::HeartbeatRule::OnePoint28MHz: return CounterClock::OnePoint28MHz;
    case velk::HeartbeatRule::SelectableClock: return CounterClock::Selectable;
    }
    // Reached only with a value that is none of the enumerators above. The switch has no default,
    // so a compiler that warns of unhandled enumerators can point here when the library gains a
    // rule.
    return CounterClock::ThreeMHz;
}

TEST(ModelFacts, AgreeWithTheLibrarysModelTableForEveryCode) {
    // The counter is wider than a model code: a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto &traits = velk::modelTraits(static_cast<uint16_t>(code));
        const auto &facts = modelFacts(static_cast<uint16_t>(code));
        // ASSERT stops at the first code that differs, where EXPECT could print a failure for each
        // of 65536 codes.
        ASSERT_EQ(facts.receiver, traits.position) << "model 0x" << std::hex << code;
        ASSERT_EQ(facts.fpga, traits.fpga) << "model 0x" << std::hex << code;
        ASSERT_EQ(facts.yearInSetTime, traits.carriesYear) << "model 0x" << std::hex << code;
        ASSERT_EQ(facts.counter, counterOf(velk::heartbeatRuleOf(static_cast<uint16_t>(code))))
            << "model 0x" << std::hex << code;
    }
}

TEST(ModelFacts, TheStatusLineShowsReceiverAndFpga) {
    const struct {
        uint16_t model;
        const char *receiver, *fpga;
    } cases[] = {
        {0x9070, "1", "0"}, {0x9150, "0", "1"}, {0x7100, "1", "1"},
        {0x9054, "0", "0"}, {0x1234, "0", "0"},  // outside the table
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        // A fixture per case, since the model is fixed when the board is made.
        EmulatorFixture emulator(c.model);
        EXPECT_EQ(statusField(emulator.board(), "receiver"), c.receiver);
        EXPECT_EQ(statusField(emulator.board(), "fpga"), c.fpga);
    }
}

}  // namespace
