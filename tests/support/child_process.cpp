#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace velk::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Starts argv[0] with `actions` in `envp`; throws when it cannot.
pid_t spawn(const std::vector<std::string> &argv, const posix_spawn_file_actions_t &actions, char *const *envp) {
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

// The child's stdout and stderr on two pipes; returns the read ends.
pid_t spawnPiped(const std::vector<std::string> &argv, char *const *envp, int (&readEnds)[2]) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    if (pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe: " + std::string(std::strerror(error)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    try {
        pid = spawn(argv, actions, envp);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    readEnds[0] = out[0];
    readEnds[1] = err[0];
    return pid;
}

}  // namespace

std::string findProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::string &logPath,
                           const std::string &stdinPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string input = stdinPath.empty() ? "/dev/null" : stdinPath;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    try {
        pid_ = spawn(argv, actions, environ);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    watchExit();
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv) : piped_(true) {
    pid_ = spawnPiped(argv, environ, pipes_);
    watchExit();
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const Environment &environment) : piped_(true) {
    std::vector<char *> envp;
    for (const auto &entry : environment.entries) envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    pid_ = spawnPiped(argv, envp.data(), pipes_);
    watchExit();
}

ChildProcess::~ChildProcess() {
    if (!status_) stop();
    for (int fd : {pipes_[0], pipes_[1], pidfd_})
        if (fd >= 0) close(fd);
}

// A process descriptor wakes a wait at the child's end; without one (an old
// kernel) the waits look again every few milliseconds.
void ChildProcess::watchExit() { pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)); }

std::optional<int> ChildProcess::poll() {
    if (status_) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) reaped(status);
    return status_;
}

// Keeps the status and takes what the pipes hold now: a child that has ended
// writes no more, though what it started may still hold a pipe open.
void ChildProcess::reaped(int status) {
    status_ = status;
    for (int which = 0; which < 2; ++which) {
        while (pipes_[which] >= 0) {
            pollfd p{pipes_[which], POLLIN, 0};
            if (::poll(&p, 1, 0) != 1 || !readPipe(which)) break;
        }
    }
}

// Reads once from a pipe that has something; at its end closes it. false
// when it has ended.
bool ChildProcess::readPipe(int which) {
    char buffer[4096];
    const ssize_t n = read(pipes_[which], buffer, sizeof buffer);
    if (n > 0) {
        (which == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR) return true;
    close(pipes_[which]);
    pipes_[which] = -1;
    return false;
}

// One round of waiting, until `until` at the latest: returns once output
// came, the child ended or the time is up, with the output read and the
// child reaped if it has ended. Reading the pipes meanwhile keeps a child
// that writes more than a pipe holds from being stuck on it.
void ChildProcess::waitOnce(steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - steady_clock::now()).count();
    int timeout = static_cast<int>(std::clamp<int64_t>(left, 0, 60000));
    if (pidfd_ < 0) timeout = std::min(timeout, 5);
    pollfd p[3] = {{pipes_[0], POLLIN, 0}, {pipes_[1], POLLIN, 0}, {status_ ? -1 : pidfd_, POLLIN, 0}};
    if (::poll(p, 3, timeout) > 0)
        for (int which = 0; which < 2; ++which)
            if (p[which].revents != 0) readPipe(which);
    poll();
}

std::optional<int> ChildProcess::waitFor(milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    while (!poll() && steady_clock::now() < deadline) waitOnce(deadline);
    return status_;
}

std::optional<int> ChildProcess::exitWithin(milliseconds patience) {
    const auto status = waitFor(patience);
    if (!status) return std::nullopt;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

bool ChildProcess::awaitOutput(const std::string &text, milliseconds patience) {
    if (!piped_) throw std::logic_error("awaitOutput: the output goes to a log file");
    const auto until = steady_clock::now() + patience;
    while (out_.find(text) == std::string::npos) {
        if (pipes_[0] < 0 || steady_clock::now() >= until) return false;
        waitOnce(until);
    }
    return true;
}

void ChildProcess::kill(int signal) {
    if (!status_) ::kill(pid_, signal);
}

int ChildProcess::stop(milliseconds grace) {
    kill(SIGTERM);
    if (!waitFor(grace)) {
        kill(SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped(status);
    }
    return *status_;
}

RunResult runProgram(const std::vector<std::string> &argv, const std::string &workDir, const std::string &stdinPath,
                     std::chrono::milliseconds timeout) {
    static int counter = 0;
    const std::string log = workDir + "/run-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".log";
    RunResult result;
    {
        ChildProcess child(argv, log, stdinPath);
        const auto status = child.waitFor(timeout);
        if (status && WIFEXITED(*status)) result.exitCode = WEXITSTATUS(*status);
        if (!status) child.stop();
    }
    result.output = readFile(log).value_or("");
    unlink(log.c_str());
    return result;
}

std::optional<std::string> httpGet(unsigned short port, const std::string &path) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
                response.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    const auto headerEnd = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.", 0) != 0 || response.find(" 200 ") == std::string::npos ||
        headerEnd == std::string::npos)
        return std::nullopt;
    return response.substr(headerEnd + 4);
}

unsigned short unusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("no loopback port");
    close(fd);
    return ntohs(address.sin_port);
}

std::optional<std::string> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace velk::testing
