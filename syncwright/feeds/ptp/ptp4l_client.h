// Talking to ptp4l over its Unix management socket, as `pmc -u` does: a
// datagram socket of our own, bound to a path in a private directory so
// that ptp4l can answer it, sending to ptp4l's socket and taking answers
// from that path only. One request at a time, each waited for a bounded
// time.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ptp4l_feed.h"
#include "ptp_management.h"

namespace syncwright {

// Which socket file is at a path: a restarted ptp4l binds a new one. Its
// inode number may be the old one's, freed a moment before; the time it
// was made tells them apart.
struct SocketIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t changedSeconds = 0;
    long changedNanoseconds = 0;
    bool present() const { return inode != 0; }
    bool operator==(const SocketIdentity &) const = default;
};
// None (not present) when nothing, or no socket, is there.
SocketIdentity socketIdentityOf(const std::string &path);

// Removes from `base` the directories a client of this user left behind (a
// run killed before it could clean up): "syncwright-ptp4l.XXXXXX" by name,
// this user's, a directory itself (not a link), holding nothing but a
// socket that nobody is bound to any more (a live run's is left alone), or
// nothing at all for a minute (a run beside may be about to bind there).
// Returns the paths removed.
std::vector<std::string> removeLeftClientDirectories(const std::string &base);

class Ptp4lClient {
public:
    struct Outcome {
        enum class Kind {
            Confirmed,  // ptp4l answered with the settings sent
            Absent,     // no socket at the path, or nobody bound to it
            NotSocket,  // something else is at the path
            NoAnswer,   // sent, and no answer from ptp4l in time
            Refused,    // ptp4l answered with a management error status
            Garbage,    // what came from ptp4l's path was not a proper answer
            Failed,     // could not send (permissions, ...)
            Stopped,    // the wait was cut short by the stop descriptor
        };
        Kind kind = Kind::Failed;
        std::string detail;  // for a log line: errno text, error name, what was wrong
        SocketIdentity socket;
    };

    explicit Ptp4lClient(std::string ptp4lPath);
    ~Ptp4lClient();
    Ptp4lClient(const Ptp4lClient &) = delete;
    Ptp4lClient &operator=(const Ptp4lClient &) = delete;

    // Makes our own socket in a new directory (mode 0700) under
    // $RUNTIME_DIRECTORY, $TMPDIR or /tmp, the first that is set, after
    // removing what killed runs left there (removeLeftClientDirectories).
    // "" when done, else why not.
    std::string open();
    // The directories open() removed.
    const std::vector<std::string> &removedLeftovers() const { return removed_; }
    const std::string &ownPath() const { return ownPath_; }
    const std::string &ptp4lPath() const { return path_; }

    // SET GRANDMASTER_SETTINGS_NP, then waits up to `timeout` for ptp4l's
    // answer; `stopFd`, when readable, ends the wait (-1: none).
    Outcome set(const GrandmasterSettings &settings, std::chrono::milliseconds timeout, int stopFd = -1);

private:
    bool fromPtp4l(const sockaddr_un &sender, unsigned length) const;

    std::string path_;
    std::string ownDir_;
    std::string ownPath_;
    std::vector<std::string> removed_;
    int fd_ = -1;
    PtpPortIdentity identity_;
    uint16_t sequence_ = 0;
};

}  // namespace syncwright
