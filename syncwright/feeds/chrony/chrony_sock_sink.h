// The chrony feed: each reading with an instant goes as one sample to the
// Unix datagram socket that chronyd listens on for a `refclock SOCK PATH`
// line. The host clock is never touched, so no privilege is needed. A socket
// that is missing or refuses a sample is reported once, and the next reading
// tries again; when a sample gets through after that, that is reported too.
// So a chronyd that stops or restarts costs one line when its samples start
// failing and one when they flow again, and the counts say how many failed.
// What is not chronyd's trouble is said as what it is: a file or a directory
// in the socket's place (each time that changes), a socket this user may
// not write to.
#pragma once

#include <cstdint>
#include <string>

#include "chrony_sample.h"
#include "feed_tally.h"
#include "log.h"
#include "reading_sink.h"

namespace syncwright {

class ChronySockSink final : public ReadingSink, public CountedFeed {
public:
    ChronySockSink(std::string socketPath, Log &log);
    ~ChronySockSink() override;
    ChronySockSink(const ChronySockSink &) = delete;
    ChronySockSink &operator=(const ChronySockSink &) = delete;

    // Refuses a path that is there but no socket (chronySocketProblem): no
    // chronyd will ever take samples there, so the run ends at its start.
    // The headless run checks the path before it opens the board too.
    bool begin() override;
    void take(const Reading &reading) override;

    // Samples chronyd's socket took, and samples that could not be sent
    // (no socket, no chronyd behind it, its queue full).
    uint64_t sent() const override { return sent_; }
    uint64_t failed() const override { return failed_; }

private:
    // 0, or the errno of the failure.
    int send(const ChronyDatagram &datagram);

    std::string path_;
    Log &log_;
    int fd_ = -1;
    int failing_ = 0;        // errno of the last failure; 0 while samples get through
    std::string notSocket_;  // what was last said to be at the path instead of a socket
    uint64_t sent_ = 0;
    uint64_t failed_ = 0;
};

}  // namespace syncwright
