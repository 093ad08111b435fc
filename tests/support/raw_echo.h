// A raw SOCK_SEQPACKET echo of a time request's sizes: a client and a server
// thread that answers each request at once, with no board behind it. The
// least any request over the board's transport can cost, so the benchmarks
// measure the library and the emulated board against it.
#pragma once

#include <thread>
#include <vector>

namespace velk::testing {

class RawEcho {
public:
    // Throws std::system_error when the socket pair cannot be made.
    RawEcho();
    // Ends the server by closing the client's end.
    ~RawEcho();
    RawEcho(const RawEcho &) = delete;
    RawEcho &operator=(const RawEcho &) = delete;

    // One request of a time request's size sent and its reply received, with
    // the two blocking calls a request needs at least; false when either failed.
    bool roundTrip();

private:
    int client_ = -1;
    int server_ = -1;
    std::thread thread_;
};

// `rounds` round trips on one echo, each timed, in microseconds.
std::vector<double> rawRoundTrips(int rounds);

}  // namespace velk::testing
