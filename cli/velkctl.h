// velkctl: every operation of the board access library from the command
// line. main() hands run() the process's streams and a Host; tests hand it
// their own, with clocks they move by hand.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "realtime.h"

namespace velk::cli {

// Exit statuses, as --help and the manual page tell them.
enum Exit : int {
    kDone = 0,             // done (status: and the board is synchronized)
    kFailed = 1,           // a board operation failed
    kUsage = 2,            // the command line was refused
    kNotSynchronized = 3,  // status: the board is not synchronized
};

// What velkctl takes from the world around it besides the board.
class Host {
public:
    virtual ~Host() = default;
    // The host's UTC clock, and sleeping on it (`time set now`).
    virtual std::chrono::system_clock::time_point utcNow() = 0;
    virtual void sleepUntil(std::chrono::system_clock::time_point t) = 0;
    // A steady clock for lengths of time (`events drain --duration`).
    virtual std::chrono::nanoseconds steadyNow() = 0;
    // From this call on, an interrupt (Ctrl-C) or termination asks to stop
    // rather than ending the process; stopRequested() tells whether one came.
    virtual void catchStopRequests() = 0;
    virtual bool stopRequested() = 0;
    // Whether `err` is a terminal, where a long command shows its progress.
    virtual bool errIsTerminal() { return false; }
    // Real-time priority and locked memory for this process (--realtime).
    virtual RealtimeOutcome enterRealtime() = 0;
};

// Runs one command line (args without the program name); returns the exit
// status. Results go to `out`, messages to `err`.
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, Host &host);

// Every command that does something, as typed: "status", "time set", ...
std::vector<std::string> commandPaths();

}  // namespace velk::cli
