/*
 * Sends grandmaster settings to ptp4l as datagrams and sorts what comes back into an Outcome.
 * open() clears what dead runs left, makes a private directory and binds a socket in it; set()
 * needs that socket, sends one numbered request and waits for its answer; the destructor takes
 * socket and directory down again. An outcome reached after a socket was seen at ptp4l's path
 * carries the identity read before sending, so that a caller can tell later whether the same
 * socket is still there. Nothing here locks: a client is for one thread at a time.
 */
#include "ptp4l_client.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace syncwright {
namespace {

using Kind = Ptp4lClient::Outcome::Kind;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// One byte stays free for the terminating NUL: Linux's 108-byte sun_path leaves 107 for the path.
constexpr std::size_t kMaxPath = sizeof(sockaddr_un{}.sun_path) - 1;
// Larger than any answer ptp4l gives.
constexpr std::size_t kReceiveBuffer = 1500;

const char *kindOfFile(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a socket";
}

Ptp4lClient::Outcome outcome(Kind kind, std::string detail, SocketIdentity socket = {}) {
    Ptp4lClient::Outcome o;
    o.kind = kind;
    o.detail = std::move(detail);
    o.socket = socket;
    return o;
}

// The directory our socket goes in: the service's runtime directory (the
// first, when several are listed), else the temporary one.
std::string baseDirectory() {
    // An unset or empty variable gives way to the next. "/run/a:/run/b" yields "/run/a"; a value
    // that starts with a colon yields nothing and is passed over too.
    for (const char *name : {"RUNTIME_DIRECTORY", "TMPDIR"}) {
        const char *value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string dir = value;
        const std::size_t colon = dir.find(':');
        if (colon != std::string::npos) dir.resize(colon);
        if (!dir.empty()) return dir;
    }
    return "/tmp";
}

// Returns false and leaves `address` alone when the path is empty or too long. The copy takes the
// NUL along, so a path of kMaxPath bytes just fills sun_path.
bool addressOf(const std::string &path, sockaddr_un &address) {
    if (path.empty() || path.size() > kMaxPath) return false;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

// A path where stat() fails, such as one where nothing is yet, is no problem here: set() calls
// that Absent when it comes to sending.
std::string ptp4lSocketProblem(const std::string &path) {
    if (path.empty()) return "an empty path";
    if (path.size() > kMaxPath) return "longer than the " + std::to_string(kMaxPath) + " bytes a socket path can have";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "";
    if (!S_ISSOCK(st.st_mode)) return std::string("not a socket (") + kindOfFile(st.st_mode) + ")";
    return "";
}

namespace {

constexpr const char kClientDirPrefix[] = "syncwright-ptp4l.";
constexpr const char kClientSocketName[] = "client";
// Longer than any run takes from making its directory to binding in it.
constexpr std::time_t kStartingRunSeconds = 60;

// "syncwright-ptp4l." and the six letters or digits mkdtemp puts after it.
bool isClientDirName(const std::string &name) {
    // sizeof counts the NUL, hence the - 1: a prefix of 17 characters and six more make a name of
    // 23.
    const std::size_t prefix = sizeof kClientDirPrefix - 1;
    if (name.size() != prefix + 6 || name.compare(0, prefix, kClientDirPrefix) != 0) return false;
    for (std::size_t i = prefix; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Whether a process still has the socket at `path` bound: a datagram
// socket connects to it then (sending nothing), and is refused otherwise.
bool socketInUse(const std::string &path) {
    sockaddr_un address{};
    // Doubt counts as in use: a path too long, no descriptor to be had or an error such as EACCES
    // gives true, and the caller leaves the directory alone.
    if (!addressOf(path, address)) return true;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    const int n = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    // errno is read before close(), which may change it. ECONNREFUSED: the file is there with
    // nobody bound to it; ENOENT: it has gone meanwhile.
    const bool refused = n < 0 && (errno == ECONNREFUSED || errno == ENOENT);
    close(fd);
    return !refused;
}

// Whether `dir` holds nothing but what our client makes.
bool holdsOnlyOurSocket(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return false;
    bool ours = true;
    while (const dirent *entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // lstat() does not follow links, so a link named "client" to a socket elsewhere is not
        // taken for ours. An empty directory never gets here and counts as ours.
        if (name != kClientSocketName || lstat((dir + "/" + name).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
            ours = false;
    }
    closedir(d);
    return ours;
}

}  // namespace

std::vector<std::string> removeLeftClientDirectories(const std::string &base) {
    std::vector<std::string> removed;
    DIR *d = opendir(base.c_str());
    if (d == nullptr) return removed;
    // Gathered first, and the directory closed, before anything in it is deleted: what readdir()
    // shows of entries that change while it reads is unspecified.
    std::vector<std::string> candidates;
    while (const dirent *entry = readdir(d))
        if (isClientDirName(entry->d_name)) candidates.push_back(base + "/" + entry->d_name);
    closedir(d);
    for (const std::string &dir : candidates) {
        struct stat st {};
        // The owner test matters in a shared /tmp, where other users' runs make directories of the
        // same form.
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        if (!holdsOnlyOurSocket(dir)) continue;
        const std::string socketPath = dir + "/" + kClientSocketName;
        struct stat socketStat {};
        const bool hasSocket = lstat(socketPath.c_str(), &socketStat) == 0;
        if (hasSocket && socketInUse(socketPath)) continue;
        // Without its socket, it may be a run starting beside us, between
        // making its directory and binding: only an old one was left.
        if (!hasSocket && std::time(nullptr) - st.st_mtime < kStartingRunSeconds) continue;
        // rmdir() takes only an empty directory, so the socket goes first. Should something else
        // have turned up meanwhile, rmdir() fails and the directory stays, not listed as removed.
        if (hasSocket && unlink(socketPath.c_str()) != 0) continue;
        if (rmdir(dir.c_str()) == 0) removed.push_back(dir);
    }
    return removed;
}

namespace {
// st_ctim also moves on a chmod or chown, so either makes the socket look new; settingsDue() then
// asks for one more send.
SocketIdentity identityOf(const struct stat &st) {
    return SocketIdentity{st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}
}  // namespace

SocketIdentity socketIdentityOf(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    return identityOf(st);
}

// Touches no socket yet; open() does that. A process id above 65535 keeps its low 16 bits: 70000
// becomes 4464.
Ptp4lClient::Ptp4lClient(std::string ptp4lPath) : path_(std::move(ptp4lPath)) {
    // As pmc does: no clock identity, the process id as the port number.
    identity_.portNumber = static_cast<uint16_t>(getpid());
}

// Undoes just the steps open() got through, since each member is set only once its step is done.
// The socket file goes before the directory, which must be empty.
Ptp4lClient::~Ptp4lClient() {
    if (fd_ >= 0) close(fd_);
    if (!ownPath_.empty()) unlink(ownPath_.c_str());
    if (!ownDir_.empty()) rmdir(ownDir_.c_str());
}

std::string Ptp4lClient::open() {
    removed_ = removeLeftClientDirectories(baseDirectory());
    std::string pattern = baseDirectory() + "/" + kClientDirPrefix + "XXXXXX";
    // The 7 is for "/client", added below: with kMaxPath at 107 the base directory may have 76
    // bytes. Tested before anything is made, and the reason addressOf() cannot fail below.
    if (pattern.size() + 7 > kMaxPath) return "the directory " + baseDirectory() + " is too long a path for a socket";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        return "cannot make a directory in " + baseDirectory() + ": " + std::strerror(errno);
    // Kept at once, so that the destructor removes the directory if a later step fails; ownPath_
    // waits for bind(), which makes the file.
    ownDir_ = name.data();
    const std::string path = ownDir_ + "/" + kClientSocketName;
    sockaddr_un address{};
    addressOf(path, address);
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return std::string("cannot make a socket: ") + std::strerror(errno);
    if (bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return "cannot bind " + path + ": " + std::strerror(errno);
    ownPath_ = path;
    return "";
}

bool Ptp4lClient::fromPtp4l(const sockaddr_un &sender, unsigned length) const {
    const std::size_t offset = offsetof(sockaddr_un, sun_path);
    if (sender.sun_family != AF_UNIX || length <= offset) return false;  // unnamed
    std::string path(sender.sun_path, length - offset);
    // The length may count the terminating NUL, which would spoil the comparison with path_. An
    // abstract address begins with a NUL and so ends up empty.
    path.resize(std::strlen(path.c_str()));
    if (path.empty()) return false;  // an abstract address
    if (path == path_) return true;
    // The same socket by another name (/run and /var/run, say).
    const SocketIdentity theirs = socketIdentityOf(path);
    // present() is needed: two paths without a socket both give the all-zero identity and would
    // compare equal.
    return theirs.present() && theirs == socketIdentityOf(path_);
}

Ptp4lClient::Outcome Ptp4lClient::set(const GrandmasterSettings &settings, milliseconds timeout, int stopFd) {
    if (fd_ < 0) return outcome(Kind::Failed, "no socket of our own");
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) return outcome(Kind::Absent, std::strerror(errno));
    if (!S_ISSOCK(st.st_mode))
        return outcome(Kind::NotSocket, std::string("not a socket (") + kindOfFile(st.st_mode) + ")");
    // Taken before sending: if ptp4l restarts from here on, the outcome bears the old identity,
    // settingsDue() sees the difference and the settings are sent again.
    const SocketIdentity socket = identityOf(st);

    // Late answers to earlier requests are of no use now.
    uint8_t buffer[kReceiveBuffer];
    while (recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {}

    sockaddr_un address{};
    if (!addressOf(path_, address)) return outcome(Kind::Failed, "not a socket path", socket);
    // Goes to the decoder as well, so that an answer to an earlier request can be told from this
    // one's. Wraps from 65535 to 0.
    const uint16_t sequence = ++sequence_;
    const std::vector<uint8_t> request = encodeSetGrandmasterSettings(settings, identity_, sequence);
    for (;;) {
        // With MSG_DONTWAIT a full queue at ptp4l gives Failed instead of blocking here, where the
        // timeout does not count yet.
        const ssize_t n = sendto(fd_, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr *>(&address), sizeof address);
        if (n == static_cast<ssize_t>(request.size())) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == ECONNREFUSED || errno == ENOENT))
            return outcome(Kind::Absent, std::strerror(errno), socket);
        return outcome(Kind::Failed, n < 0 ? std::strerror(errno) : "the request was cut short", socket);
    }

    const steady_clock::time_point deadline = steady_clock::now() + timeout;
    int ignored = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() < 0) break;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The cast cuts off fractions: with 0.4 ms left, `left` is 0 and poll() would return at
        // once, over and over until the deadline. The added 1 makes it sleep.
        const int ready = poll(fds, stopFd >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return outcome(Kind::Failed, std::string("cannot wait: ") + std::strerror(errno), socket);
        if (ready == 0) continue;  // the deadline decides
        if (stopFd >= 0 && fds[1].revents != 0) return outcome(Kind::Stopped, "", socket);
        sockaddr_un sender{};
        socklen_t senderLength = sizeof sender;
        // MSG_TRUNC returns the datagram's full length even when the buffer took less; without it
        // the test for an overlong answer could never be true.
        const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC,
                                   reinterpret_cast<sockaddr *>(&sender), &senderLength);
        if (n < 0) continue;
        if (!fromPtp4l(sender, senderLength)) {
            ++ignored;  // anyone may write to a datagram socket
            continue;
        }
        if (static_cast<std::size_t>(n) > sizeof buffer)
            return outcome(Kind::Garbage, std::to_string(n) + " bytes, longer than any management answer", socket);
        const ManagementReply reply = decodeGrandmasterSettingsReply(
            std::span<const uint8_t>(buffer, static_cast<std::size_t>(n)), identity_, sequence);
        switch (reply.kind) {
        // This `continue` is the outer loop's: the wait goes on, within the same deadline.
        case ManagementReply::Kind::Other: continue;
        case ManagementReply::Kind::Garbage: return outcome(Kind::Garbage, reply.problem, socket);
        case ManagementReply::Kind::Refused: return outcome(Kind::Refused, managementErrorName(reply.errorId), socket);
        case ManagementReply::Kind::Settings:
            if (reply.settings == settings) return outcome(Kind::Confirmed, "", socket);
            return outcome(Kind::Garbage, "it answered with other settings (" + pmcWordsOf(reply.settings) + ")",
                           socket);
        }
    }
    std::string detail = "no answer within " + std::to_string(timeout.count()) + " ms";
    if (ignored > 0) detail += " (" + std::to_string(ignored) + " datagrams from elsewhere ignored)";
    return outcome(Kind::NoAnswer, detail, socket);
}

}  // namespace syncwright
