/*
 * Keeps an ordered list of failure rules, which take() uses up one count at a time, and a reply
 * delay that it only stores.
 */
#include "fault_script.h"

#include <algorithm>
#include <cerrno>

namespace velk::emu {

int errnoOf(Fault fault) {
    switch (fault) {
    case Fault::Busy: return EBUSY;
    case Fault::NotReady: return ETIMEDOUT;
    case Fault::Error: return EIO;
    }
    return EIO;
}

void FaultScript::failNext(unsigned count, Fault fault, std::optional<uint32_t> code) {
    // A zero count would wrap in take()'s decrement.
    if (count > 0) rules_.push_back(Rule{count, fault, code});
}

std::optional<int> FaultScript::take(uint32_t code) {
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->code && *it->code != code) continue;
        const int error = errnoOf(it->fault);
        // Erasing invalidates `it`, so the errno is fetched first and the loop ends here.
        if (--it->remaining == 0) rules_.erase(it);
        return error;
    }
    return std::nullopt;
}

void FaultScript::setReplyDelay(Nanos delay) { replyDelay_ = std::max(delay, Nanos::zero()); }

void FaultScript::clear() {
    rules_.clear();
    replyDelay_ = Nanos::zero();
}

}  // namespace velk::emu
