// The faults a board is told to play: the next requests (of one code, or of
// any) failing with busy, not ready or error, and a delay before every reply.
// A plain value: the board guards it with its lock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "clock.h"

namespace velk::emu {

enum class Fault { Busy, NotReady, Error };

// The errno value a request failing with `fault` gets: EBUSY, ETIMEDOUT, EIO.
int errnoOf(Fault fault);

class FaultScript {
public:
    // The next `count` requests of `code` (of any code without one) fail with
    // `fault`. Rules apply in the order given: a request uses up one count of
    // the first rule that fits it. A count of 0 adds nothing.
    void failNext(unsigned count, Fault fault, std::optional<uint32_t> code = std::nullopt);
    // The errno value the next request of `code` fails with, if a rule says so.
    std::optional<int> take(uint32_t code);
    std::size_t pendingRules() const { return rules_.size(); }

    // Every reply waits this long on the board's clock first (negative: none).
    void setReplyDelay(Nanos delay);
    Nanos replyDelay() const { return replyDelay_; }

    // Forgets the rules and the delay.
    void clear();

private:
    struct Rule {
        unsigned remaining;
        Fault fault;
        std::optional<uint32_t> code;
    };
    std::vector<Rule> rules_;
    Nanos replyDelay_{0};
};

}  // namespace velk::emu
