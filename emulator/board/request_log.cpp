/*
 * Keeps the newest requests in a bounded queue; sinceMark derives their numbers from the running
 * count instead of storing them.
 */
#include "request_log.h"

#include <algorithm>

namespace velk::emu {

void RequestLog::record(uint32_t code, std::span<const uint8_t> input) {
    if (held_.size() >= kDepth) held_.pop_front();
    held_.push_back(LoggedRequest{code, std::vector<uint8_t>(input.begin(), input.end())});
    ++count_;
}

LogExcerpt RequestLog::sinceMark() const {
    // held_ holds the last held_.size() requests recorded.
    const std::size_t firstHeld = count_ - held_.size() + 1;
    const std::size_t first = std::max(firstHeld, mark_ + 1);
    LogExcerpt excerpt;
    excerpt.firstNumber = first;
    excerpt.requests.assign(held_.begin() + static_cast<std::ptrdiff_t>(first - firstHeld), held_.end());
    // With 5000 recorded, 4096 held and the mark at 900, first is 905 and four are dropped.
    excerpt.dropped = first - (mark_ + 1);
    return excerpt;
}

}  // namespace velk::emu
