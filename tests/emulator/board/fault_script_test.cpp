// The fault script on its own: which rule a request uses up when rules for
// one code and for any code overlap, and the reply delay's floor. The board's
// fault tests cover the errors a client sees.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fault_script.h"

namespace {

using namespace std::chrono;
using velk::emu::Fault;
using velk::emu::FaultScript;
using velk::emu::Nanos;

constexpr uint32_t kA = 0x80812024, kB = 0x80812028;

struct Rule {
    unsigned count;
    Fault fault;
    std::optional<uint32_t> code;
};

struct OrderCase {
    const char *name;
    std::vector<Rule> rules;
    std::vector<uint32_t> requests;
    std::vector<int> errors;  // 0: the request is not failed
};

TEST(FaultScript, ARequestUsesUpTheFirstRuleThatFitsIt) {
    const OrderCase cases[] = {
        {"any code first", {{1, Fault::Busy, {}}, {2, Fault::Error, kA}}, {kA, kA, kA, kA}, {EBUSY, EIO, EIO, 0}},
        {"one code first", {{1, Fault::Error, kA}, {2, Fault::Busy, {}}}, {kB, kA, kA, kB}, {EBUSY, EIO, EBUSY, 0}},
        {"two rules for one code",
         {{1, Fault::NotReady, kA}, {1, Fault::Busy, kA}},
         {kB, kA, kA, kA},
         {0, ETIMEDOUT, EBUSY, 0}},
        {"a later rule used up first",
         {{2, Fault::Error, kA}, {1, Fault::Busy, kB}},
         {kB, kA, kB, kA},
         {EBUSY, EIO, 0, EIO}},
        {"a count of 0 adds nothing", {{0, Fault::Busy, {}}, {0, Fault::Error, kA}}, {kA, kB}, {0, 0}},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        FaultScript script;
        for (const Rule &r : c.rules) script.failNext(r.count, r.fault, r.code);
        std::vector<int> errors;
        for (const uint32_t code : c.requests) errors.push_back(script.take(code).value_or(0));
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(script.pendingRules(), 0u) << "every rule used up is gone";
    }
}

TEST(FaultScript, TheReplyDelayIsNeverNegativeAndClearGoesWithTheRules) {
    FaultScript script;
    script.setReplyDelay(milliseconds(-5));
    EXPECT_EQ(script.replyDelay(), Nanos::zero());
    script.setReplyDelay(milliseconds(250));
    script.failNext(3, Fault::Busy);
    EXPECT_EQ(script.pendingRules(), 1u);
    script.clear();
    EXPECT_EQ(script.replyDelay(), Nanos::zero());
    EXPECT_EQ(script.pendingRules(), 0u);
    EXPECT_FALSE(script.take(kA));
}

}  // namespace
