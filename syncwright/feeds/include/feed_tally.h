// A time server's feed as the metrics count it: its name and the samples it
// has sent and failed to send so far. The feed keeps its own counts (sent()
// and failed()); a tally only reads them, when the metrics are written after
// each reading. Both run on the worker's thread, one after the other, so the
// counts need no lock, and reading them costs two calls and no allocation.
#pragma once

#include <cstdint>

namespace syncwright {

class FeedTally {
public:
    // `feed` is read through its sent() and failed() and must outlive the
    // tally; `name` is the feed's word on the command line ("chrony").
    template <class Sink>
    static FeedTally of(const char *name, const Sink &feed) {
        return FeedTally(
            name, &feed, [](const void *f) -> uint64_t { return static_cast<const Sink *>(f)->sent(); },
            [](const void *f) -> uint64_t { return static_cast<const Sink *>(f)->failed(); });
    }

    const char *name() const { return name_; }
    uint64_t sent() const { return sent_(feed_); }
    uint64_t failed() const { return failed_(feed_); }

private:
    using Count = uint64_t (*)(const void *);
    FeedTally(const char *name, const void *feed, Count sent, Count failed)
        : name_(name), feed_(feed), sent_(sent), failed_(failed) {}

    const char *name_;
    const void *feed_;
    Count sent_;
    Count failed_;
};

}  // namespace syncwright
