#include "request_log.h"

#include <algorithm>

namespace velk::emu {

void RequestLog::record(uint32_t code, std::span<const uint8_t> input) {
    // One allocation for the whole ring; its pages are touched as it fills.
    if (slots_.capacity() == 0) slots_.reserve(kDepth);
    const std::size_t index = count_ % kDepth;
    if (index == slots_.size()) slots_.emplace_back();
    Slot &slot = slots_[index];
    if (slot.size > kInline) longer_.erase(index);
    slot.code = code;
    slot.size = static_cast<uint32_t>(input.size());
    if (input.size() <= kInline)
        std::copy(input.begin(), input.end(), slot.bytes.begin());
    else
        longer_[index].assign(input.begin(), input.end());
    ++count_;
    if (count_ + 1 - heldFrom_ > kDepth) heldFrom_ = count_ - kDepth + 1;
}

std::vector<LoggedRequest> RequestLog::requestsFrom(std::size_t first) const {
    std::vector<LoggedRequest> requests;
    requests.reserve(count_ + 1 - first);
    for (std::size_t number = first; number <= count_; ++number) {
        const std::size_t index = (number - 1) % kDepth;
        const Slot &slot = slots_[index];
        const uint8_t *bytes = slot.size <= kInline ? slot.bytes.data() : longer_.at(index).data();
        requests.push_back(LoggedRequest{slot.code, std::vector<uint8_t>(bytes, bytes + slot.size)});
    }
    return requests;
}

LogExcerpt RequestLog::sinceMark() const {
    const std::size_t first = std::max(heldFrom_, mark_ + 1);
    LogExcerpt excerpt;
    excerpt.firstNumber = first;
    excerpt.requests = requestsFrom(first);
    excerpt.dropped = first - (mark_ + 1);
    return excerpt;
}

}  // namespace velk::emu
