#include "request_log.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace velk::emu {

// A ring of slots: request k of the ring (from 0) sits in slot k % kDepth.
// A slot is one cache line, the one line a request's record writes, with
// room for the input of any message the device socket takes. A longer input
// (only a direct caller can give one) waits in `longer` under its slot.
class RequestLog::Ring {
public:
    static constexpr std::size_t kInline = 48;
    static constexpr std::size_t kFirstSlots = 4;  // one program's run
    struct alignas(64) Slot {
        std::size_t number = 0;
        uint32_t code = 0;
        uint32_t size = 0;
        std::array<uint8_t, kInline> bytes{};
    };

    void record(std::size_t number, uint32_t code, std::span<const uint8_t> input) {
        // Room for a short connection's few requests first (one program's
        // run makes two or three), then twice as much each time it fills, up
        // to the whole ring: a log kept for thousands of short connections
        // (a script running a program again and again) stays small, and a
        // long connection's ring is copied about once in all.
        if (slots_.size() == slots_.capacity() && slots_.size() < kDepth)
            slots_.reserve(slots_.empty() ? kFirstSlots : std::min(2 * slots_.size(), kDepth));
        const std::size_t index = recorded_ % kDepth;
        if (index == slots_.size()) slots_.emplace_back();
        Slot &slot = slots_[index];
        if (slot.size > kInline) longer_.erase(index);
        slot.number = number;
        slot.code = code;
        slot.size = static_cast<uint32_t>(input.size());
        if (input.size() <= kInline)
            std::copy(input.begin(), input.end(), slot.bytes.begin());
        else
            longer_[index].assign(input.begin(), input.end());
        ++recorded_;
    }

    std::size_t slotsReserved() const { return slots_.capacity(); }

    // The number of the ring's last request, 0 before its first.
    std::size_t newest() const { return recorded_ == 0 ? 0 : slots_[(recorded_ - 1) % kDepth].number; }

    // Appends the ring's requests numbered `first` or later, with their numbers.
    void collect(std::size_t first, std::vector<std::pair<std::size_t, LoggedRequest>> &out) const {
        const std::size_t held = std::min(recorded_, kDepth);
        for (std::size_t k = recorded_ - held; k < recorded_; ++k) {
            const std::size_t index = k % kDepth;
            const Slot &slot = slots_[index];
            if (slot.number < first) continue;
            const uint8_t *bytes = slot.size <= kInline ? slot.bytes.data() : longer_.at(index).data();
            out.emplace_back(slot.number, LoggedRequest{slot.code, std::vector<uint8_t>(bytes, bytes + slot.size)});
        }
    }

private:
    std::size_t recorded_ = 0;
    std::vector<Slot> slots_;                                       // grows to kDepth, then reused in turn
    std::unordered_map<std::size_t, std::vector<uint8_t>> longer_;  // by slot
};

RequestLog::RequestLog() : rings_{std::make_shared<Ring>()} {}

RequestLog::Source RequestLog::newSource() {
    dropSpentRings();
    rings_.push_back(std::make_shared<Ring>());
    return rings_.back();
}

void RequestLog::record(uint32_t code, std::span<const uint8_t> input, Ring *source) {
    ++count_;
    (source != nullptr ? *source : *rings_.front()).record(count_, code, input);
    if (count_ + 1 - heldFrom_ > kDepth) heldFrom_ = count_ - kDepth + 1;
}

void RequestLog::clear() {
    heldFrom_ = count_ + 1;
    dropSpentRings();
}

void RequestLog::dropSpentRings() {
    // Only the log holds a ring whose connection has gone, and no one can
    // take it up again.
    const auto spent = [this](const Source &ring) {
        return ring != rings_.front() && ring.use_count() == 1 && ring->newest() < heldFrom_;
    };
    rings_.erase(std::remove_if(rings_.begin(), rings_.end(), spent), rings_.end());
}

std::size_t RequestLog::slotsReserved() const {
    std::size_t slots = 0;
    for (const Source &ring : rings_) slots += ring->slotsReserved();
    return slots;
}

std::vector<LoggedRequest> RequestLog::requestsFrom(std::size_t first) const {
    std::vector<std::pair<std::size_t, LoggedRequest>> numbered;
    numbered.reserve(count_ + 1 - first);
    for (const Source &ring : rings_) ring->collect(first, numbered);
    std::sort(numbered.begin(), numbered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<LoggedRequest> requests;
    requests.reserve(numbered.size());
    for (auto &[number, request] : numbered) requests.push_back(std::move(request));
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
