// A time server's feed as the metrics count it: its name and the samples it
// has sent and failed to send so far. The feed keeps its own counts (a
// CountedFeed); a tally only reads them, when the metrics are written after
// each reading. Both run on the worker's thread, one after the other, so the
// counts need no lock, and reading them costs two calls and no allocation.
#pragma once

#include <cstdint>

namespace syncwright {

// A feed whose samples the metrics count.
class CountedFeed {
public:
    // Samples the time server took, and samples that could not go to it.
    virtual uint64_t sent() const = 0;
    virtual uint64_t failed() const = 0;

protected:
    ~CountedFeed() = default;
};

class FeedTally {
public:
    // `feed` must outlive the tally; `name` is the feed's word on the command
    // line ("chrony").
    FeedTally(const char *name, const CountedFeed &feed) : name_(name), feed_(&feed) {}

    const char *name() const { return name_; }
    uint64_t sent() const { return feed_->sent(); }
    uint64_t failed() const { return feed_->failed(); }

private:
    const char *name_;
    const CountedFeed *feed_;
};

}  // namespace syncwright
